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
        // The wrapped interface was registered on its own; it goes with us.
        if (QAccessible::accessibleInterface(inner_id_) == inner_) QAccessible::deleteAccessibleInterface(inner_id_);
    }

    bool isValid() const override { return item_ && inner_->isValid(); }
    QObject* object() const override { return inner_->object(); }
    QWindow* window() const override { return inner_->window(); }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
        return inner_->relations(match);
    }
    QAccessibleInterface* focusChild() const override { return inner_->focusChild(); }
    QAccessibleInterface* childAt(int x, int y) const override { return inner_->childAt(x, y); }
    QAccessibleInterface* parent() const override { return inner_->parent(); }
    QAccessibleInterface* child(int index) const override { return inner_->child(index); }
    int childCount() const override { return inner_->childCount(); }
    int indexOfChild(const QAccessibleInterface* child) const override { return inner_->indexOfChild(child); }
    QString text(QAccessible::Text t) const override {
        QString text = inner_->text(t);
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
    void setText(QAccessible::Text t, const QString& text) override { inner_->setText(t, text); }
    QRect rect() const override { return inner_->rect(); }
    QAccessible::Role role() const override { return inner_->role(); }
    QColor foregroundColor() const override { return inner_->foregroundColor(); }
    QColor backgroundColor() const override { return inner_->backgroundColor(); }
    void* interface_cast(QAccessible::InterfaceType type) override {
        void* inner = inner_->interface_cast(type);
        if (type == QAccessible::ActionInterface && inner) {
            inner_actions_ = static_cast<QAccessibleActionInterface*>(inner);
            return static_cast<QAccessibleActionInterface*>(this);
        }
        return inner;
    }

    QStringList actionNames() const override {
        QStringList names = inner_actions_->actionNames();
        if (item_ && item_->inherits("QQuickAbstractButton") && !names.contains(pressAction()))
            names.prepend(pressAction());
        return names;
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        return inner_actions_->keyBindingsForAction(name);
    }
    void doAction(const QString& name) override {
        const bool presses = name == pressAction() || name == toggleAction();
        if (!presses || !item_ || !item_->inherits("QQuickAbstractButton")) {
            inner_actions_->doAction(name);
            return;
        }
        // As a click would: only on a control that is on and shown. Later,
        // so that what the click opens does not open inside the reader's call.
        // A menu item acts, and closes its menu, on "triggered".
        const char* signal = item_->inherits("QQuickMenuItem") ? "triggered" : "clicked";
        if (item_->isEnabled() && item_->isVisible())
            QMetaObject::invokeMethod(item_.data(), signal, Qt::QueuedConnection);
    }
    void virtual_hook(int id, void* data) override { inner_->virtual_hook(id, data); }

    QAccessible::State state() const override {
        QAccessible::State state = inner_->state();
        if (item_ && !item_->isEnabled()) {
            state.disabled = true;
            state.focusable = false;
            state.focused = false;
        }
        if (state.readOnly) state.editable = false;
        // A choice that can be checked says so, checked or not.
        const QAccessible::Role role = inner_->role();
        if (role == QAccessible::RadioButton || role == QAccessible::CheckBox) state.checkable = true;
        return state;
    }

private:
    QPointer<QQuickItem> item_;
    QAccessibleInterface* inner_;
    QAccessibleActionInterface* inner_actions_ = nullptr;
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

}  // namespace lumen::accessible_states
