#include "accessible_states.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QMetaObject>
#include <QPointer>
#include <QVariant>
#include <QQuickItem>

namespace lumen::accessible_states {

namespace {

// True while the wrapper asks Qt Quick's own factory for the interface it
// wraps, so that the factory below steps aside for that one call.
thread_local bool g_asking_inner = false;

// Qt Quick's interface for an item, with what it leaves out: its reports of
// a disabled control say "enabled", so a person would press a button that
// does nothing; its read-only fields say "editable"; a reader's "press" on a
// button does nothing; the text field inside a drop-down and the file rows
// of Qt's own file dialog carry no name. All else is Qt Quick's own answer.
//
// Qt's interface stays Qt's: its cache holds it beside this one and deletes
// it when it pleases. When the application object goes, the cache deletes
// every interface it still holds (those of items that outlive the window,
// such as the parts of Qt's own file dialog) in no set order, Qt's before
// this one as often as not. So this one never keeps a pointer into Qt's
// beyond what the cache still holds, and answers for its item by itself.
class ItemStates final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ItemStates(QQuickItem* item, QAccessibleInterface* inner)
        : item_(item), inner_(inner), inner_id_(QAccessible::uniqueId(inner)) {
        // The reader hears when a control turns on or off.
        QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
            QAccessible::State changed;
            changed.disabled = true;
            changed.focusable = true;
            QAccessibleStateChangeEvent event(item, changed);
            QAccessible::updateAccessibility(&event);
        });
    }

    ~ItemStates() override {
        // The wrapped interface was registered on its own; it goes with us,
        // unless the cache has deleted it already.
        if (inner()) QAccessible::deleteAccessibleInterface(inner_id_);
    }

    bool isValid() const override {
        const QAccessibleInterface* in = inner();
        return item_ && in && in->isValid();
    }
    // Asked by the cache as it deletes this interface, Qt's own perhaps gone.
    QObject* object() const override { return item_.data(); }
    QWindow* window() const override {
        const QAccessibleInterface* in = inner();
        return in ? in->window() : nullptr;
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
        const QAccessibleInterface* in = inner();
        return in ? in->relations(match) : QList<QPair<QAccessibleInterface*, QAccessible::Relation>>{};
    }
    QAccessibleInterface* focusChild() const override {
        const QAccessibleInterface* in = inner();
        return in ? in->focusChild() : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QAccessibleInterface* in = inner();
        return in ? in->childAt(x, y) : nullptr;
    }
    QAccessibleInterface* parent() const override {
        const QAccessibleInterface* in = inner();
        return in ? in->parent() : nullptr;
    }
    QAccessibleInterface* child(int index) const override {
        const QAccessibleInterface* in = inner();
        return in ? in->child(index) : nullptr;
    }
    int childCount() const override {
        const QAccessibleInterface* in = inner();
        return in ? in->childCount() : 0;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const QAccessibleInterface* in = inner();
        return in ? in->indexOfChild(child) : -1;
    }
    QString text(QAccessible::Text t) const override {
        const QAccessibleInterface* in = inner();
        if (!in) return {};
        QString text = in->text(t);
        if (t != QAccessible::Name || !text.isEmpty() || !item_) return text;
        // A file row is named by its file.
        if (const QVariant file = item_->property("fileName"); file.typeId() == QMetaType::QString)
            return file.toString();
        // The field inside a drop-down goes by the drop-down's name.
        QQuickItem* above = item_->parentItem();
        if (above && above->inherits("QQuickComboBox")) {
            if (QAccessibleInterface* box = QAccessible::queryAccessibleInterface(above))
                return box->text(QAccessible::Name);
        }
        return text;
    }
    void setText(QAccessible::Text t, const QString& text) override {
        if (QAccessibleInterface* in = inner()) in->setText(t, text);
    }
    QRect rect() const override {
        const QAccessibleInterface* in = inner();
        return in ? in->rect() : QRect();
    }
    QAccessible::Role role() const override {
        const QAccessibleInterface* in = inner();
        return in ? in->role() : QAccessible::NoRole;
    }
    QColor foregroundColor() const override {
        const QAccessibleInterface* in = inner();
        return in ? in->foregroundColor() : QColor();
    }
    QColor backgroundColor() const override {
        const QAccessibleInterface* in = inner();
        return in ? in->backgroundColor() : QColor();
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        QAccessibleInterface* in = inner();
        if (!in) return nullptr;
        void* cast = in->interface_cast(type);
        if (type == QAccessible::ActionInterface && cast) return static_cast<QAccessibleActionInterface*>(this);
        return cast;
    }

    QStringList actionNames() const override {
        QAccessibleActionInterface* actions = inner_actions();
        QStringList names = actions ? actions->actionNames() : QStringList();
        if (item_ && item_->inherits("QQuickAbstractButton") && !names.contains(pressAction()))
            names.prepend(pressAction());
        return names;
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        QAccessibleActionInterface* actions = inner_actions();
        return actions ? actions->keyBindingsForAction(name) : QStringList();
    }
    void doAction(const QString& name) override {
        const bool presses = name == pressAction() || name == toggleAction();
        if (!presses || !item_ || !item_->inherits("QQuickAbstractButton")) {
            if (QAccessibleActionInterface* actions = inner_actions()) actions->doAction(name);
            return;
        }
        // As a click would: only on a control that is on and shown. Later,
        // so that what the click opens does not open inside the reader's call.
        // A menu item acts, and closes its menu, on "triggered".
        const char* signal = item_->inherits("QQuickMenuItem") ? "triggered" : "clicked";
        if (item_->isEnabled() && item_->isVisible())
            QMetaObject::invokeMethod(item_.data(), signal, Qt::QueuedConnection);
    }
    void virtual_hook(int id, void* data) override {
        if (QAccessibleInterface* in = inner()) in->virtual_hook(id, data);
    }

    QAccessible::State state() const override {
        const QAccessibleInterface* in = inner();
        if (!in) {
            QAccessible::State gone;
            gone.invalid = true;
            return gone;
        }
        QAccessible::State state = in->state();
        if (item_ && !item_->isEnabled()) {
            state.disabled = true;
            state.focusable = false;
            state.focused = false;
        }
        if (state.readOnly) state.editable = false;
        // A choice that can be checked says so, checked or not.
        const QAccessible::Role role = in->role();
        if (role == QAccessible::RadioButton || role == QAccessible::CheckBox) state.checkable = true;
        return state;
    }

private:
    // Qt's interface for the item while the cache still holds it under its
    // id, else null.
    QAccessibleInterface* inner() const {
        QAccessibleInterface* held = QAccessible::accessibleInterface(inner_id_);
        return held == inner_ ? held : nullptr;
    }
    QAccessibleActionInterface* inner_actions() const {
        QAccessibleInterface* in = inner();
        return in ? in->actionInterface() : nullptr;
    }

    QPointer<QQuickItem> item_;
    QAccessibleInterface* inner_;  // compared, never used, unless the cache still holds it
    QAccessible::Id inner_id_;
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item || g_asking_inner) return nullptr;
    g_asking_inner = true;
    QAccessibleInterface* inner = QAccessible::queryAccessibleInterface(object);
    g_asking_inner = false;
    if (!inner) return nullptr;
    return new ItemStates(item, inner);
}

}  // namespace

void install() {
    // Qt Quick installs its factory with the application object; the one
    // installed last is asked first.
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    (void)installed;
}

void stop_updates() {
    // Qt 6.4 takes the window's items down one by one, and each item that
    // leaves its parent sends a "hidden" event. While a screen reader listens
    // for state changes, the bridge answers such an event by looking up the
    // item's interface and its place on the bus, and for the parts of Qt's
    // own file dialog, destroyed half-way at that point, Qt crashes just
    // after (with the factory above left out as well; never unlistened).
    // Once the event loop has ended nobody is left to hear these events, so
    // they are dropped here before the bridge sees them.
    QAccessible::installUpdateHandler([](QAccessibleEvent*) {});
}

}  // namespace lumen::accessible_states
