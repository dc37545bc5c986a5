#include "edit_session.h"

#include <algorithm>
#include <ranges>

#include "main_controller.h"
#include "settings.h"
#include "util/settings_model.h"

namespace lumen {

namespace {

// The notification of each field of EditSession::FIELDS, in the same order.
constexpr std::array<void (SettingsInterface::*)(), EditSession::FIELDS.size()> kNotifications{
    &SettingsInterface::forward_a_changed,    &SettingsInterface::back_a_changed,
    &SettingsInterface::blank_a_changed,      &SettingsInterface::forward_b_changed,
    &SettingsInterface::back_b_changed,       &SettingsInterface::blank_b_changed,
    &SettingsInterface::delay_changed,        &SettingsInterface::multiplier_a_changed,
    &SettingsInterface::multiplier_b_changed, &SettingsInterface::speed_changed,
};

QString name_of(std::string_view field) {
    return QString::fromLatin1(field.data(), static_cast<qsizetype>(field.size()));
}

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

EditSession::EditSession(SettingsInterface* settings, MainController* controller, QObject* parent)
    : QObject(parent), settings_(settings), controller_(controller) {
    for (std::size_t i = 0; i < FIELDS.size(); ++i) {
        const QString name = name_of(FIELDS[i]);
        // The name is captured by value because it goes out of scope with each turn of the loop.
        connect(settings_, kNotifications[i], this, [this, name] { note_change(name); });
    }

    // A read of the remote starts with a new error text: what was changed
    // before it is one step of its own. During a save, an error text is the
    // save's failure.
    connect(controller_, &MainController::error_text_changed, this, [this] {
        if (!saving_)
            commit();
        else if (!controller_->error_text().isEmpty())
            save_failed_ = true;
    });
    connect(controller_, &MainController::settings_read, this, &EditSession::absorb_read);
    connect(controller_, &MainController::busy_changed, this, &EditSession::update_remote_state);
    connect(controller_, &MainController::settings_loaded_changed, this, &EditSession::update_remote_state);
    connect(controller_, &MainController::read_problem_changed, this, &EditSession::update_remote_state);

    // Fills shown_ before a notification can arrive; without it the first change would record an
    // invalid value as its start, and undo would write that back.
    restart();
    update_remote_state();
}

QVariantList EditSession::delay_steps() {
    QVariantList steps;
    for (const double step : SettingsInterface::DELAY_STEPS) steps.append(step);
    return steps;
}

// The keys have to be those of FIELDS: restore_defaults compares this map as a whole with
// current_values(), and a key too many or too few would make them never equal.
QVariantMap EditSession::defaults() {
    // As the settings interface's properties read them.
    const Settings::Keystrokes& keys = DEFAULT_SETTINGS.keystrokes;
    const Settings::LightCues& light = *DEFAULT_SETTINGS.light_cues;
    return {
        {QStringLiteral("forward_a"), qt(keys.forward_a)},
        {QStringLiteral("back_a"), qt(keys.back_a)},
        {QStringLiteral("blank_a"), qt(keys.blank_a)},
        {QStringLiteral("forward_b"), qt(keys.forward_b)},
        {QStringLiteral("back_b"), qt(keys.back_b)},
        {QStringLiteral("blank_b"), qt(keys.blank_b)},
        {QStringLiteral("delay"), keys.delay},
        {QStringLiteral("multiplier_a"), static_cast<int>(light.multiplier_a)},
        {QStringLiteral("multiplier_b"), static_cast<int>(light.multiplier_b)},
        {QStringLiteral("speed"), qt(light.speed)},
    };
}

bool EditSession::is_remote_field(const QString& name) {
    return std::ranges::any_of(FIELDS | std::views::take(REMOTE_FIELDS),
                               [&name](std::string_view field) { return name == name_of(field); });
}

QVariantMap EditSession::current_values() const {
    QVariantMap values;
    // property() takes a null-terminated name; field.data() is one because each entry of FIELDS
    // views a whole string literal.
    for (const std::string_view field : FIELDS) values.insert(name_of(field), settings_->property(field.data()));
    return values;
}

QVariantMap EditSession::remote_values() const {
    QVariantMap values;
    for (const std::string_view field : FIELDS | std::views::take(REMOTE_FIELDS))
        values.insert(name_of(field), settings_->property(field.data()));
    return values;
}

// A notification of the settings: remembered for the next step, unless undo
// or redo is writing.
void EditSession::note_change(const QString& name) {
    const QVariant value = settings_->property(name.toLatin1().constData());
    const QVariant before = shown_.value(name);
    // Brought up to date during a replay too, so that the next edit after an undo starts from the
    // value the undo wrote.
    shown_.insert(name, value);
    update_differs();
    if (replaying_) return;
    if (before != value) {
        // A field has one entry per step, which keeps its first start and takes the latest end:
        // "x" to "y" to "z" before a commit becomes "x" to "z".
        const auto seen = std::ranges::find(pending_, name, &Change::name);
        if (seen != pending_.end())
            seen->to = value;
        else
            pending_.push_back({name, before, value});
    }
    // Scheduled even when the value is equal, since commit() also brings the unsaved flag back in
    // line.
    schedule_commit();
}

// Queued behind what is queued already, like the window's own deferred
// calls: a note that the window queues after a change stays after the step
// has ended.
void EditSession::schedule_commit() {
    if (commit_scheduled_) return;
    commit_scheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Lowered before the commit, so that a change made by a slot during it can queue
            // another.
            commit_scheduled_ = false;
            commit();
        },
        Qt::QueuedConnection);
}

void EditSession::commit() {
    if (!pending_.empty()) {
        // Taken out of pending_ before the signals below, so that a change made by a slot starts a
        // new step.
        Step step = std::move(pending_);
        pending_.clear();
        // A step whose changes all ended where they began, such as "x" to "y" to "x", is dropped
        // and leaves the redo steps in place.
        if (std::ranges::any_of(step, [](const Change& change) { return change.from != change.to; })) {
            undo_.push_back(std::move(step));
            redo_.clear();
            emit history_changed();
            emit edited();
        }
    }
    sync_unsaved_flag();
}

void EditSession::replay(const Step& step, bool backwards) {
    // While this is set, note_change updates shown_ and differs_ but gathers nothing; otherwise an
    // undo would become a new step and clear redo_.
    replaying_ = true;
    const auto write = [this, backwards](const Change& change) {
        settings_->setProperty(change.name.toLatin1().constData(), backwards ? change.from : change.to);
    };
    if (backwards)
        std::ranges::for_each(step | std::views::reverse, write);
    else
        std::ranges::for_each(step, write);
    replaying_ = false;
}

void EditSession::undo() {
    // Changes still pending become the newest step, so they are what this undo takes back.
    commit();
    if (undo_.empty()) return;
    Step step = std::move(undo_.back());
    undo_.pop_back();
    replay(step, true);
    redo_.push_back(std::move(step));
    emit history_changed();
    emit edited();
    // The replay scheduled no commit, so this one updates the unsaved flag.
    commit();
}

void EditSession::redo() {
    // If a real change was pending, this clears redo_ and there is nothing left to redo.
    commit();
    if (redo_.empty()) return;
    Step step = std::move(redo_.back());
    redo_.pop_back();
    replay(step, false);
    undo_.push_back(std::move(step));
    emit history_changed();
    emit edited();
    commit();
}

void EditSession::restart() {
    pending_.clear();
    set_snapshot(remote_values());
    shown_ = current_values();
    clear_history();
    update_differs();
}

// The controller has just read the remote and shown its settings. Values the
// person had changed and not saved go back on the screen, still unsaved, and
// the light cues stay as they were shown: the remote holds none. Revert shows
// the remote's own; each earlier step stays a step of its own.
void EditSession::absorb_read() {
    // The read's own notifications, from what was shown before to the remote's.
    const Step read = std::move(pending_);
    pending_.clear();
    const QVariantMap previous = snapshot_;
    const QVariantMap fresh = current_values();
    std::vector<std::pair<QString, QVariant>> restored;
    QStringList kept;
    for (const std::string_view field : FIELDS) {
        const QString name = name_of(field);
        const auto changed = std::ranges::find(read, name, &Change::name);
        const QVariant before = changed != read.end() ? changed->from : fresh.value(name);
        if (before == fresh.value(name)) continue;
        if (!is_remote_field(name)) {
            restored.emplace_back(name, before);
        } else if (before != previous.value(name)) {
            restored.emplace_back(name, before);
            kept << name;
        }
    }
    set_snapshot(remote_values());
    shown_ = fresh;
    // Put back as they were, not as new steps.
    replaying_ = true;
    for (const auto& [name, value] : restored) settings_->setProperty(name.toLatin1().constData(), value);
    replaying_ = false;
    rebase_history(fresh, kept);
    update_differs();
    sync_unsaved_flag();
    if (!kept.isEmpty()) emit edits_kept();
}

// After a read, the history describes the way from the remote's new settings
// to what the window shows: the oldest change of each kept edit now starts
// from the remote's value, so that undoing every step ends at the snapshot;
// the changes of values that follow the remote now are dropped, as are redo
// steps that no longer start from what is shown. The light cues' steps stay.
void EditSession::rebase_history(const QVariantMap& fresh, const QStringList& kept) {
    const bool had_history = !undo_.empty() || !redo_.empty();
    for (const std::string_view field : FIELDS | std::views::take(REMOTE_FIELDS)) {
        const QString name = name_of(field);
        const auto of_field = [&name](const Change& change) { return change.name == name; };
        if (kept.contains(name)) {
            Change* oldest = nullptr;
            for (Step& step : undo_) {
                const auto found = std::ranges::find_if(step, of_field);
                if (found != step.end()) {
                    oldest = &*found;
                    break;
                }
            }
            if (oldest != nullptr)
                oldest->from = fresh.value(name);
            else
                undo_.insert(undo_.begin(), Step{{name, fresh.value(name), shown_.value(name)}});
        } else {
            for (Step& step : undo_) std::erase_if(step, of_field);
        }
        // The next redo of this value must start where it stands now.
        const QVariant now = shown_.value(name);
        for (auto step = redo_.rbegin(); step != redo_.rend(); ++step) {
            const auto found = std::ranges::find_if(*step, of_field);
            if (found == step->end()) continue;
            if (found->from != now)
                for (Step& later : redo_) std::erase_if(later, of_field);
            break;
        }
    }
    const auto empty = [](Step& step) {
        std::erase_if(step, [](const Change& change) { return change.from == change.to; });
        return step.empty();
    };
    std::erase_if(undo_, empty);
    std::erase_if(redo_, empty);
    if (had_history || !undo_.empty()) emit history_changed();
}

void EditSession::revert() {
    commit();
    for (const std::string_view field : FIELDS | std::views::take(REMOTE_FIELDS)) {
        const QVariant wanted = snapshot_.value(name_of(field));
        if (settings_->property(field.data()) != wanted) settings_->setProperty(field.data(), wanted);
    }
    // A held delay off the steps reads like the snapshot's and is put back too.
    if (settings_->settings().keystrokes.delay != held_snapshot_.delay) settings_->set_delay(held_snapshot_.delay);
    sync_unsaved_flag();
}

void EditSession::restore_defaults() {
    if (controller_->busy()) return;
    commit();
    const QVariantMap wanted = defaults();
    if (current_values() == wanted) return;
    controller_->restore_defaults();
}

bool EditSession::save() { return save_with(&MainController::save_settings_to_file); }

bool EditSession::save_over_remote_change() { return save_with(&MainController::save_over_remote_change); }

void EditSession::take_remote() {
    if (controller_->busy()) return;
    // The edits go first, so that the read puts nothing back over the remote's.
    revert();
    commit();
    controller_->_read_settings_from_device();
    clear_history();
}

bool EditSession::save_with(void (MainController::*write)()) {
    commit();
    if (!can_save()) {
        finish_save(SaveOutcome::Refused, {});
        return false;
    }
    save_failed_ = false;
    saving_ = true;
    (controller_->*write)();
    saving_ = false;
    if (save_failed_) {
        const QString detail = controller_->save_detail();
        finish_save(controller_->save_met_remote_change() ? SaveOutcome::RemoteChanged : SaveOutcome::Failed,
                    detail.isEmpty() ? controller_->error_text() : detail);
        return false;
    }
    set_snapshot(remote_values());
    clear_history();
    update_differs();
    sync_unsaved_flag();
    const QString warning = controller_->save_detail();
    finish_save(warning.isEmpty() ? SaveOutcome::Saved : SaveOutcome::SavedWithWarning, warning);
    return true;
}

void EditSession::finish_save(SaveOutcome outcome, const QString& detail) {
    save_outcome_ = outcome;
    save_detail_ = detail;
    // Emitted even when the outcome is the same as before, so two refusals in a row are both
    // announced.
    emit save_finished();
}

void EditSession::set_snapshot(QVariantMap values) {
    held_snapshot_ = settings_->settings().keystrokes;
    if (values == snapshot_) return;
    snapshot_ = std::move(values);
    emit snapshot_changed();
}

void EditSession::clear_history() {
    if (undo_.empty() && redo_.empty()) return;
    undo_.clear();
    redo_.clear();
    emit history_changed();
}

void EditSession::update_differs() {
    const bool differs = settings_->settings().keystrokes != held_snapshot_;
    if (differs == differs_) return;
    differs_ = differs;
    emit differs_from_remote_changed();
}

// The settings interface's flag follows the held record, which is what a
// save writes: a write of an equal value, or a change taken back, leaves
// nothing unsaved, and neither does a light cue, which no save could send;
// a delay held off the steps is unsaved even where it reads as the default.
void EditSession::sync_unsaved_flag() { settings_->set_unsaved_changes(differs_); }

void EditSession::update_remote_state() {
    RemoteState state = RemoteState::NoRemote;
    // The order sets the precedence: a read problem hides busy, and busy hides loaded settings, so
    // can_save is false in both cases.
    if (!controller_->read_problem().isEmpty())
        state = RemoteState::FileDamaged;
    else if (controller_->busy())
        state = RemoteState::Busy;
    else if (controller_->settings_loaded())
        state = controller_->simulated_remote() ? RemoteState::Simulated : RemoteState::Connected;
    if (state == remote_state_) return;
    remote_state_ = state;
    emit remote_state_changed();
}

}  // namespace lumen
