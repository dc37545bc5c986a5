// The window's edit session: what the remote held when it was last read or
// saved, the person's edits against it with their undo and redo, what a new
// read of the remote does to edits not saved yet, the outcome of the last
// save, and what state the remote is in. The window binds to it and keeps no
// edit logic of its own.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include "util/settings_model.h"

namespace lumen {

class MainController;
class SettingsInterface;

class EditSession : public QObject {
    Q_OBJECT
    // The settings the remote holds (keystrokes and delay) as last read from
    // or saved to it, by property name: what Revert brings back and what edits
    // are marked against. The light cues are the window's own and not in it.
    Q_PROPERTY(QVariantMap snapshot READ snapshot NOTIFY snapshot_changed)
    // The keystrokes or the delay held (what a save would write) differ from
    // those held when the snapshot was taken. Drives the
    // unsaved marker, Revert and the question on closing; the light cues,
    // which no save sends, never count.
    Q_PROPERTY(bool differs_from_remote READ differs_from_remote NOTIFY differs_from_remote_changed)
    Q_PROPERTY(bool can_undo READ can_undo NOTIFY history_changed)
    Q_PROPERTY(bool can_redo READ can_redo NOTIFY history_changed)
    Q_PROPERTY(RemoteState remote_state READ remote_state NOTIFY remote_state_changed)
    // Save can reach the remote now: its settings were read and nothing else runs.
    Q_PROPERTY(bool can_save READ can_save NOTIFY remote_state_changed)
    Q_PROPERTY(SaveOutcome save_outcome READ save_outcome NOTIFY save_finished)
    // Beside a failure, why; beside a save that worked, what it could not do.
    Q_PROPERTY(QString save_detail READ save_detail NOTIFY save_finished)
    // The delays the remote takes, in seconds, shortest first.
    Q_PROPERTY(QVariantList delay_steps READ delay_steps CONSTANT)
    // What Restore defaults puts back, by property name.
    Q_PROPERTY(QVariantMap defaults READ defaults CONSTANT)

public:
    enum class RemoteState {
        NoRemote,     // none connected, or not found yet
        Simulated,    // a folder plays the remote; its settings were read
        Connected,    // a remote is connected and its settings were read
        FileDamaged,  // a remote is connected but its settings file cannot be taken
        Busy,         // a firmware update or version check runs
    };
    Q_ENUM(RemoteState)

    enum class SaveOutcome {
        NotSaved,          // no save since the session began
        Saved,             // written
        SavedWithWarning,  // written, but with something the detail names left undone
        Failed,            // the controller tried and could not write
        Refused,           // the remote's state allows no save (see remote_state)
        RemoteChanged,     // not written: another program changed the remote's file since it was read
    };
    Q_ENUM(SaveOutcome)

    // The settings the window edits, by property name of the settings interface.
    static constexpr std::array<std::string_view, 10> FIELDS{"forward_a",    "back_a",  "blank_a", "forward_b",
                                                             "back_b",       "blank_b", "delay",   "multiplier_a",
                                                             "multiplier_b", "speed"};
    // The first REMOTE_FIELDS of FIELDS are what the remote holds; the rest,
    // the light cues, live in the window only: a read of the remote leaves
    // them as they are shown, and a save does not send them.
    static constexpr std::size_t REMOTE_FIELDS = 7;
    static bool is_remote_field(const QString& name);

    EditSession(SettingsInterface* settings, MainController* controller, QObject* parent = nullptr);

    QVariantMap snapshot() const { return snapshot_; }
    bool differs_from_remote() const { return differs_; }
    bool can_undo() const { return !undo_.empty(); }
    bool can_redo() const { return !redo_.empty(); }
    RemoteState remote_state() const { return remote_state_; }
    bool can_save() const { return remote_state_ == RemoteState::Connected || remote_state_ == RemoteState::Simulated; }
    SaveOutcome save_outcome() const { return save_outcome_; }
    QString save_detail() const { return save_detail_; }
    static QVariantList delay_steps();
    static QVariantMap defaults();

    // Ends the step that the changes seen so far make. Runs by itself when
    // the event loop next runs, so that changes made in one go (a preset,
    // Restore defaults, an imported file) are one step; a caller that must
    // know the step has ended (a test, a shortcut) can end it at once.
    Q_INVOKABLE void commit();

public slots:
    void undo();
    void redo();
    // Puts the snapshot back on the screen (as one step that can be undone).
    void revert();
    // Asks the controller to restore the defaults, unless they show already
    // or the controller is busy.
    void restore_defaults();
    // Writes the settings to the remote; true when they were written. The
    // outcome stays in save_outcome and save_detail.
    bool save();
    // After RemoteChanged, as the person chooses: write the settings over
    // the other program's anyway, or take the remote's settings as they are
    // now and drop the unsaved edits.
    bool save_over_remote_change();
    void take_remote();
    // Starts afresh from what the settings show now: no edits, no history.
    void restart();

signals:
    void snapshot_changed();
    void differs_from_remote_changed();
    void history_changed();
    void remote_state_changed();
    void save_finished();
    // The person changed the settings: a new step, an undo or a redo.
    void edited();
    // The remote was read again and edits not saved were put back over it.
    void edits_kept();

private:
    struct Change {
        QString name;
        QVariant from;
        QVariant to;
    };
    using Step = std::vector<Change>;

    QVariantMap current_values() const;
    QVariantMap remote_values() const;
    void note_change(const QString& name);
    void schedule_commit();
    void absorb_read();
    void rebase_history(const QVariantMap& fresh, const QStringList& kept);
    void replay(const Step& step, bool backwards);
    void set_snapshot(QVariantMap values);
    void clear_history();
    void update_differs();
    void update_remote_state();
    void sync_unsaved_flag();
    void finish_save(SaveOutcome outcome, const QString& detail);
    bool save_with(void (MainController::*write)());

    SettingsInterface* settings_;
    MainController* controller_;
    QVariantMap snapshot_;
    // The keystrokes and delay held when the snapshot was taken: what the
    // unsaved flag and differs_from_remote compare with, since the delay
    // property shows the default for a held delay off the remote's steps.
    Settings::Keystrokes held_snapshot_;
    // The values as last seen through the notifications.
    QVariantMap shown_;
    // Changes seen since the last commit, in the order first seen.
    Step pending_;
    std::vector<Step> undo_;
    std::vector<Step> redo_;
    bool commit_scheduled_ = false;
    bool replaying_ = false;
    bool saving_ = false;
    bool save_failed_ = false;
    bool differs_ = false;
    RemoteState remote_state_ = RemoteState::NoRemote;
    SaveOutcome save_outcome_ = SaveOutcome::NotSaved;
    QString save_detail_;
};

}  // namespace lumen
