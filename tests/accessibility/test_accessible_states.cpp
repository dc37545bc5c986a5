// The states and actions a screen reader is given for the window's items, as
// Qt's accessibility interfaces report them in the process: a table of items
// of a small document, each with what the reader must hear. Qt makes these
// interfaces only while a reader's bridge is on, so run_walk.sh runs this
// program on its private accessibility bus (`run_walk.sh --unit PROGRAM`).
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "accessible_states.h"

namespace {

const char* const kDocument = R"(
import QtQuick
import QtQuick.Controls
Window {
    width: 400; height: 400; visible: true
    Column {
        Button { objectName: "onButton"; text: "On" }
        Button { objectName: "offButton"; text: "Off"; enabled: false }
        Button { objectName: "toggle"; text: "Ctrl"; checkable: true; checked: true }
        RadioButton { objectName: "radio"; text: "None"; checked: true }
        TextField { objectName: "readOnlyField"; text: "1.0.0"; readOnly: true }
        ComboBox { objectName: "speed"; model: ["Slow", "Fast"]; Accessible.name: "Light speed" }
        Item { objectName: "fileRow"; property string fileName: "talk.json"; Accessible.role: Accessible.ListItem }
        Button { objectName: "outlived"; text: "Outlived" }
        Menu { id: menu; MenuItem { objectName: "menuItem"; text: "Light" } }
        Component.onCompleted: menu.open()
    }
}
)";

class AccessibleStates : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The bridge turns on once it has reached the accessibility bus.
        ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000)) << "no accessibility bridge";
        lumen::accessible_states::install();
        engine_ = new QQmlEngine;
        QQmlComponent component(engine_);
        component.setData(kDocument, QUrl(QStringLiteral("file:///states.qml")));
        window_ = qobject_cast<QQuickWindow*>(component.create());
        ASSERT_NE(window_, nullptr) << component.errorString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    }

    void SetUp() override { ASSERT_NE(window_, nullptr) << "the document did not load"; }

    static void TearDownTestSuite() {
        delete window_;
        delete engine_;
    }

    static QQuickItem* item(const char* name) {
        const QString wanted = QString::fromLatin1(name);
        if (auto* found = window_->contentItem()->findChild<QQuickItem*>(wanted)) return found;
        return window_->findChild<QQuickItem*>(wanted);
    }

    static QAccessibleInterface* face(const char* name) {
        QQuickItem* found = item(name);
        return found ? QAccessible::queryAccessibleInterface(found) : nullptr;
    }

    static inline QQmlEngine* engine_ = nullptr;
    static inline QQuickWindow* window_ = nullptr;
};

struct StateCase {
    const char* item;
    bool disabled;
    bool editable;
    bool checkable;
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.item; }

class StatesTable : public AccessibleStates, public ::testing::WithParamInterface<StateCase> {};

TEST_P(StatesTable, AsTheReaderHearsThem) {
    const StateCase& c = GetParam();
    QAccessibleInterface* iface = face(c.item);
    ASSERT_NE(iface, nullptr);
    const QAccessible::State state = iface->state();
    EXPECT_EQ(bool(state.disabled), c.disabled);
    if (c.disabled) {
        EXPECT_FALSE(state.focusable);
    }
    EXPECT_EQ(bool(state.editable), c.editable);
    EXPECT_EQ(bool(state.checkable), c.checkable);
}

INSTANTIATE_TEST_SUITE_P(Items, StatesTable,
                         ::testing::Values(StateCase{"onButton", false, false, false},
                                           StateCase{"offButton", true, false, false},
                                           StateCase{"toggle", false, false, true},
                                           StateCase{"radio", false, false, true},
                                           StateCase{"readOnlyField", false, false, false}));

TEST_F(AccessibleStates, AReadOnlyFieldSaysSo) {
    QAccessibleInterface* field = face("readOnlyField");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->state().readOnly);
}

TEST_F(AccessibleStates, ACheckedChoiceSaysSo) {
    ASSERT_NE(face("radio"), nullptr);
    ASSERT_NE(face("toggle"), nullptr);
    EXPECT_TRUE(face("radio")->state().checked);
    EXPECT_TRUE(face("toggle")->state().checked);
}

// A reader's "press" is a click, on a control that is on; a menu item acts.
struct PressCase {
    const char* item;
    const char* signal;
    int times;
};

void PrintTo(const PressCase& c, std::ostream* os) { *os << c.item; }

class PressTable : public AccessibleStates, public ::testing::WithParamInterface<PressCase> {};

TEST_P(PressTable, PressActs) {
    const PressCase& c = GetParam();
    QQuickItem* target = item(c.item);
    ASSERT_NE(target, nullptr);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(target);
    ASSERT_NE(iface, nullptr);
    QAccessibleActionInterface* actions = iface->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QSignalSpy spy(target, QByteArray("2") + c.signal);
    actions->doAction(QAccessibleActionInterface::pressAction());
    if (c.times > 0) {
        EXPECT_TRUE(spy.wait(2000));
    } else {
        // The click is queued: once the events ran, none came.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(spy.count(), c.times);
}

INSTANTIATE_TEST_SUITE_P(Items, PressTable,
                         ::testing::Values(PressCase{"onButton", "clicked()", 1},
                                           PressCase{"offButton", "clicked()", 0}, PressCase{"radio", "clicked()", 1},
                                           PressCase{"menuItem", "triggered()", 1}));

// Items that carry no name of their own are named by what they show.
TEST_F(AccessibleStates, UnnamedPartsAreNamed) {
    ASSERT_NE(face("fileRow"), nullptr);
    EXPECT_EQ(face("fileRow")->text(QAccessible::Name), QStringLiteral("talk.json"));
    QQuickItem* box = item("speed");
    ASSERT_NE(box, nullptr);
    auto* field = box->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name), QStringLiteral("Light speed"));
}

// Qt's cache holds Qt Quick's own interface for an item beside the one that
// wraps it, and deletes them in no set order when the application object
// goes: the wrapper then answers, and goes, without Qt's.
TEST_F(AccessibleStates, TheWrapperOutlivesQtsOwnInterface) {
    QQuickItem* button = item("outlived");
    ASSERT_NE(button, nullptr);
    QAccessibleInterface* wrapper = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(wrapper, nullptr);
    ASSERT_TRUE(wrapper->isValid());
    const QAccessible::Id wrapper_id = QAccessible::uniqueId(wrapper);
    // Qt's own for the same item, by its id: ids count up from 2^31.
    QAccessible::Id inner_id = 0;
    for (QAccessible::Id id = QAccessible::Id(INT_MAX) + 1; id < QAccessible::Id(INT_MAX) + 1 + 100000 && !inner_id;
         ++id) {
        QAccessibleInterface* other = QAccessible::accessibleInterface(id);
        if (other && other != wrapper && other->object() == button) inner_id = id;
    }
    ASSERT_NE(inner_id, 0u) << "no interface of Qt's own beside the wrapper";

    // As the cache does when Qt's comes first.
    QAccessible::deleteAccessibleInterface(inner_id);
    EXPECT_EQ(wrapper->object(), button);
    EXPECT_FALSE(wrapper->isValid());
    EXPECT_TRUE(wrapper->state().invalid);
    EXPECT_TRUE(wrapper->text(QAccessible::Name).isEmpty());
    EXPECT_EQ(wrapper->childCount(), 0);
    EXPECT_EQ(wrapper->parent(), nullptr);
    EXPECT_EQ(wrapper->interface_cast(QAccessible::ActionInterface), nullptr);
    QAccessible::deleteAccessibleInterface(wrapper_id);

    // The item is asked about again: a new pair, and it works.
    QAccessibleInterface* again = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isValid());
    EXPECT_EQ(again->role(), QAccessible::Button);
    EXPECT_EQ(again->text(QAccessible::Name), QStringLiteral("Outlived"));
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
