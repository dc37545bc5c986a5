// The window's edit session against a folder that plays the remote: steps
// of undo and redo, a new read of the remote over edits not saved yet, the
// outcome of a save, the remote's state, and the facts the window takes
// from C++ (delay steps, defaults, key names).
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "edit_session.h"
#include "keystroke_text.h"
#include "main_controller.h"
#include "settings.h"
#include "silent_server.h"
#include "test_support.h"
#include "util/config.h"
#include "util/file_io.h"
#include "util/settings_translation.h"
#include "window_words.h"

using namespace lumen;

namespace {

// The remote's defaults as its config.json holds them.
std::string remote_defaults() {
    // Made by the program's own translation, so the spelling is what a save writes. The tables
    // search it for pieces such as "backBKey":149, without a space, and one test compares the
    // whole file with it.
    return translate_settings_to_json(DEFAULT_SETTINGS, "1.0.0", "Lumenstave")->to_json_text();
}

// `text` with `from` replaced by `to`, which must be there.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Replaces the first occurrence. If `from` is missing, the test is marked as failed and the
    // text comes back unchanged, instead of replace throwing on npos.
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Makes the folder at `dir` play the remote's volume.
QString simulate_volume(const QTemporaryDir& dir) {
    // Sets the path without creating the folder, which is left to plug(). The path is returned so
    // that it can initialise a member, which places this call ahead of the controller's
    // construction.
    const QString volume = dir.filePath(QStringLiteral("LUMENSTAVE"));
    qputenv(SIMULATED_VOLUME_VARIABLE.data(), volume.toUtf8());
    return volume;
}

// Base of the plain tests and of the parameterised suites below. Its members are public so that
// the lambdas in the tables can act on it through a Session&.
class Session : public testing::Test {
public:
    // Leaves the remote's defaults on show with nothing unsaved and nothing to undo, which is the
    // state the tables start from. The file must exist before the read, and the session restarts
    // after it. A failed assertion here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        plug(remote_defaults());
        controller_._read_settings_from_device();
        ASSERT_TRUE(controller_.settings_loaded());
        session_.restart();
    }
    // The variable outlives the fixture, so later tests in the process would otherwise be pointed
    // at a folder that has been deleted.
    void TearDown() override { qunsetenv(SIMULATED_VOLUME_VARIABLE.data()); }

    // Changes the disk and nothing else: the controller learns of it at the next
    // check_device_connection() or read. The folder is created when missing, so this also works
    // after unplug().
    void plug(const std::string& config) {
        ASSERT_TRUE(QDir().mkpath(volume_));
        ASSERT_TRUE(file_io::write_in_place(config_path(), config).has_value());
    }
    // Removes the folder with its file. Until the next check the controller still takes the remote
    // for connected, which one of the save cases makes use of.
    void unplug() { ASSERT_TRUE(QDir(volume_).removeRecursively()); }
    std::string config_path() const { return QDir(volume_).filePath(QStringLiteral("config.json")).toStdString(); }
    // Gives an empty string when the file cannot be read, so a search for a key in a remote that
    // was pulled out simply finds nothing.
    std::string remote_file() const {
        const auto bytes = file_io::read_regular_file(config_path(), file_io::SETTINGS_FILE_LIMIT);
        return bytes ? *bytes : std::string();
    }

    // A write as the window makes it; the step ends when the event loop runs.
    void edit(const char* name, const QVariant& value) { settings_.setProperty(name, value); }
    // Runs the events that are waiting, including the one that ends a step. Edits with no settle()
    // between them therefore belong to one step.
    void settle() { QCoreApplication::processEvents(); }
    QString shown(const char* name) const { return settings_.property(name).toString(); }

    // Declared first because volume_ is built from it. It is also destroyed last, so the folder is
    // there for as long as the controller and the session are.
    QTemporaryDir temp_;
    // Before the controller: it tells a simulated remote when it is made.
    QString volume_ = simulate_volume(temp_);
    test::LogCapture log_;
    SettingsInterface settings_{nullptr};
    MainController controller_{&settings_};
    // Comes after the two objects it points to, and so is destroyed before them.
    EditSession session_{&settings_, &controller_};
};

// Every table row prints as its name.
template <typename Row>
requires requires(const Row& row) { row.name; }
// Googletest finds this through the row's own namespace, so it has to stay beside the row types.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// A sequence of the person's actions, and what shows after it.
struct HistoryCase {
    // Becomes part of the test's name, where googletest takes ASCII letters, digits and
    // underscores. It must be unique within its table.
    const char* name;
    // Starts from the defaults, with RIGHT on forward_a and LEFT on back_a. It need not end with
    // settle(), because the test calls that itself.
    std::function<void(Session&)> act;
    QString forward_a;
    QString back_a;
    // Compares values, not history: it can be false while there are still steps to undo.
    bool differs;
    bool can_undo;
    bool can_redo;
};

class History : public Session, public testing::WithParamInterface<HistoryCase> {};

TEST_P(History, OneStepPerAction) {
    const HistoryCase& c = GetParam();
    c.act(*this);
    // Ends the step that the action may have left open, before the flags are read.
    settle();
    EXPECT_EQ(shown("forward_a"), c.forward_a);
    EXPECT_EQ(shown("back_a"), c.back_a);
    EXPECT_EQ(session_.differs_from_remote(), c.differs);
    // The settings interface's flag follows once the step has ended.
    EXPECT_EQ(settings_.unsaved_changes(), c.differs);
    EXPECT_EQ(session_.can_undo(), c.can_undo);
    EXPECT_EQ(session_.can_redo(), c.can_redo);
}

INSTANTIATE_TEST_SUITE_P(EditSession, History,
                         testing::Values(HistoryCase{"an_edit", [](Session& s) { s.edit("forward_a", "F5"); }, "F5",
                                                     "LEFT", true, true, false},
                                         HistoryCase{"an_edit_undone",
                                                     [](Session& s) {
                                                         s.edit("forward_a", "F5");
                                                         // Undo comes before the event loop has run. The open
                                                         // step must count as a complete one: it is taken
                                                         // back whole and can be redone.
                                                         s.session_.undo();
                                                     },
                                                     "RIGHT", "LEFT", false, false, true},
                                         HistoryCase{"changes_in_one_go_are_one_step",
                                                     [](Session& s) {
                                                         s.edit("forward_a", "F5");
                                                         s.edit("back_a", "F6");
                                                         // One undo takes back both edits, F5 to RIGHT and F6
                                                         // to LEFT, because the event loop did not run
                                                         // between them.
                                                         s.session_.undo();
                                                     },
                                                     "RIGHT", "LEFT", false, false, true},
                                         HistoryCase{"two_actions_are_two_steps",
                                                     [](Session& s) {
                                                         s.edit("forward_a", "F5");
                                                         // Ends the first step here, so the undo below takes
                                                         // back F6 alone and leaves F5 in place.
                                                         s.settle();
                                                         s.edit("back_a", "F6");
                                                         s.session_.undo();
                                                     },
                                                     "F5", "LEFT", true, true, true},
                                         HistoryCase{"undone_and_redone",
                                                     [](Session& s) {
                                                         s.edit("forward_a", "F5");
                                                         s.settle();
                                                         s.session_.undo();
                                                         s.session_.redo();
                                                     },
                                                     "F5", "LEFT", true, true, false},
                                         HistoryCase{"a_new_edit_drops_the_redo",
                                                     [](Session& s) {
                                                         s.edit("forward_a", "F5");
                                                         s.settle();
                                                         s.session_.undo();
                                                         s.edit("back_a", "F6");
                                                         s.settle();
                                                         // Must do nothing. The edit to F6 dropped the undone
                                                         // F5, so forward_a stays at RIGHT and there is
                                                         // nothing to redo.
                                                         s.session_.redo();
                                                     },
                                                     "RIGHT", "F6", true, true, false},
                                         HistoryCase{"changed_and_changed_back_leaves_nothing_unsaved",
                                                     [](Session& s) {
                                                         s.edit("forward_a", "F5");
                                                         s.settle();
                                                         // The value equals the remote's again, so nothing is
                                                         // unsaved, but both edits stay in the history and
                                                         // can still be undone.
                                                         s.edit("forward_a", "RIGHT");
                                                     },
                                                     "RIGHT", "LEFT", false, true, false},
                                         HistoryCase{"an_equal_value_is_no_step",
                                                     [](Session& s) { s.edit("forward_a", "RIGHT"); }, "RIGHT", "LEFT",
                                                     false, false, false},
                                         HistoryCase{"revert_is_a_step_of_its_own",
                                                     [](Session& s) {
                                                         s.edit("forward_a", "F5");
                                                         s.settle();
                                                         s.session_.revert();
                                                         s.settle();
                                                         // Undoes the revert and not the edit: F5 returns,
                                                         // and the revert itself is what can now be redone.
                                                         s.session_.undo();
                                                     },
                                                     "F5", "LEFT", true, true, true},
                                         HistoryCase{"nothing_before_a_save_can_be_undone",
                                                     [](Session& s) {
                                                         s.edit("forward_a", "F5");
                                                         s.settle();
                                                         // The save makes F5 the remote's value and empties
                                                         // the history. The undo after it finds no step, so
                                                         // F5 stays and nothing counts as unsaved.
                                                         ASSERT_TRUE(s.session_.save());
                                                         s.session_.undo();
                                                     },
                                                     "F5", "LEFT", false, false, false}),
                         [](const testing::TestParamInfo<HistoryCase>& info) { return info.param.name; });

// A new read of the remote over what the window shows.
struct ReadCase {
    const char* name;
    // Runs while the defaults are still on the remote, before it is unplugged and comes back with
    // the new file.
    std::function<void(Session&)> edit;
    std::string remote;  // the remote's config.json at the read
    QString forward_a;
    // None of the rows edits this value, so it shows whether an untouched field follows the
    // remote: code 149 reads as LEFT, 150 as DOWN.
    QString back_b;
    // Also false when the edit and the new file agree: after an edit to F5, a remote that now
    // holds 132, the code of F5, leaves nothing to put back.
    bool kept;  // edits were put back over the remote's values
};

class Reread : public Session, public testing::WithParamInterface<ReadCase> {};

TEST_P(Reread, UntouchedValuesFollowTheRemoteAndEditsStayUnsaved) {
    const ReadCase& c = GetParam();
    c.edit(*this);
    settle();
    // Created after the edits and before the remote goes, so it counts what the new read sends.
    QSignalSpy kept(&session_, &EditSession::edits_kept);
    unplug();
    // Lets the controller see that the remote is gone. The check after plug() then finds it
    // connected again and reads the new file.
    controller_.check_device_connection();
    plug(c.remote);
    controller_.check_device_connection();
    ASSERT_TRUE(controller_.settings_loaded());
    settle();

    EXPECT_EQ(shown("forward_a"), c.forward_a);
    EXPECT_EQ(shown("back_b"), c.back_b);
    EXPECT_EQ(kept.count(), c.kept ? 1 : 0);
    EXPECT_EQ(session_.differs_from_remote(), c.kept);
    EXPECT_EQ(settings_.unsaved_changes(), c.kept);
    // The snapshot is the remote's own: Revert shows it.
    session_.revert();
    EXPECT_EQ(shown("back_b"), c.back_b);
    EXPECT_EQ(session_.snapshot().value(QStringLiteral("forward_a")).toString(), shown("forward_a"));
    EXPECT_FALSE(settings_.unsaved_changes());
}

INSTANTIATE_TEST_SUITE_P(
    EditSession, Reread,
    testing::Values(
        ReadCase{"no_edits", [](Session&) {}, replaced(remote_defaults(), "\"backBKey\":149", "\"backBKey\":150"),
                 "RIGHT", "DOWN", false},
        ReadCase{"an_edit_is_kept", [](Session& s) { s.edit("forward_a", "F5"); },
                 replaced(remote_defaults(), "\"backBKey\":149", "\"backBKey\":150"), "F5", "DOWN", true},
        ReadCase{"an_edit_the_remote_now_holds_is_no_edit", [](Session& s) { s.edit("forward_a", "F5"); },
                 replaced(remote_defaults(), "\"forwardAKey\":148", "\"forwardAKey\":132"), "F5", "LEFT", false},
        ReadCase{"an_edit_taken_back_is_no_edit",
                 [](Session& s) {
                     s.edit("forward_a", "F5");
                     s.settle();
                     // Once undone, the edit no longer counts as one, so forward_a follows the
                     // remote to code 147, PAGEDOWN, instead of being held at RIGHT.
                     s.session_.undo();
                 },
                 replaced(remote_defaults(), "\"forwardAKey\":148", "\"forwardAKey\":147"), "PAGEDOWN", "LEFT", false}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// Undo across a new read of the remote: every change made before it stays
// a step of its own, and undoing them all ends at the remote's settings.
struct UndoAcrossReadCase {
    const char* name;
    std::function<void(Session&)> edit;  // edits, each settled as a step
    std::string remote;                  // the remote's config.json at the read
    // After each undo, the forward_a and back_a shown, and whether anything
    // still differs from the remote; the last undo leaves nothing to undo.
    std::vector<std::tuple<QString, QString, bool>> undos;
    bool can_redo_at_read = false;
};

class UndoAcrossRead : public Session, public testing::WithParamInterface<UndoAcrossReadCase> {};

TEST_P(UndoAcrossRead, OneStepPerChange) {
    const UndoAcrossReadCase& c = GetParam();
    unplug();
    controller_.check_device_connection();
    c.edit(*this);
    plug(c.remote);
    controller_.check_device_connection();
    ASSERT_TRUE(controller_.settings_loaded());
    settle();
    EXPECT_EQ(session_.can_redo(), c.can_redo_at_read);
    for (std::size_t i = 0; i < c.undos.size(); ++i) {
        ASSERT_TRUE(session_.can_undo()) << "undo " << i;
        session_.undo();
        settle();
        const auto& [forward_a, back_a, differs] = c.undos[i];
        EXPECT_EQ(shown("forward_a"), forward_a) << "undo " << i;
        EXPECT_EQ(shown("back_a"), back_a) << "undo " << i;
        EXPECT_EQ(session_.differs_from_remote(), differs) << "undo " << i;
        EXPECT_EQ(settings_.unsaved_changes(), differs) << "undo " << i;
    }
    EXPECT_FALSE(session_.can_undo());
    // Redo walks the same steps forward again.
    while (session_.can_redo()) session_.redo();
    if (!c.undos.empty()) {
        EXPECT_TRUE(session_.differs_from_remote());
    }
}

// Two edits as separate steps: forward_a to F5, then back_a to UP.
void two_steps(Session& s) {
    s.edit("forward_a", "F5");
    s.settle();
    s.edit("back_a", "UP");
    s.settle();
}

INSTANTIATE_TEST_SUITE_P(
    EditSession, UndoAcrossRead,
    testing::Values(UndoAcrossReadCase{"two_edits_stay_two_steps",
                                       two_steps,
                                       remote_defaults(),
                                       {{"F5", "LEFT", true}, {"RIGHT", "LEFT", false}}},
                    UndoAcrossReadCase{"undo_ends_at_what_the_remote_holds_now",
                                       two_steps,
                                       replaced(remote_defaults(), "\"forwardAKey\":148", "\"forwardAKey\":147"),
                                       {{"F5", "LEFT", true}, {"PAGEDOWN", "LEFT", false}}},
                    UndoAcrossReadCase{"an_edit_the_remote_now_holds_is_no_step",
                                       two_steps,
                                       replaced(remote_defaults(), "\"forwardAKey\":148", "\"forwardAKey\":132"),
                                       {{"F5", "LEFT", false}}},
                    UndoAcrossReadCase{"one_action_over_two_values_stays_one_step",
                                       [](Session& s) {
                                           s.edit("forward_a", "F5");
                                           s.edit("back_a", "UP");
                                           s.settle();
                                           s.edit("blank_a", "W");
                                           s.settle();
                                       },
                                       remote_defaults(),
                                       {{"F5", "UP", true}, {"RIGHT", "LEFT", false}}},
                    UndoAcrossReadCase{"a_value_changed_twice_is_undone_twice",
                                       [](Session& s) {
                                           s.edit("forward_a", "F5");
                                           s.settle();
                                           s.edit("forward_a", "F6");
                                           s.settle();
                                       },
                                       remote_defaults(),
                                       {{"F5", "LEFT", true}, {"RIGHT", "LEFT", false}}},
                    UndoAcrossReadCase{"an_undone_step_can_still_be_redone",
                                       [](Session& s) {
                                           two_steps(s);
                                           s.session_.undo();
                                       },
                                       remote_defaults(),
                                       {{"RIGHT", "LEFT", false}},
                                       true}),
    [](const testing::TestParamInfo<UndoAcrossReadCase>& info) { return info.param.name; });

// The light cues are the window's own: changing them is undoable but marks
// nothing unsaved, a save does not need them, and a read of the remote (which
// holds none) leaves them as they are shown.
struct LightCueCase {
    const char* name;
    std::function<void(Session&)> act;
    int multiplier_a;
    QString speed;
    bool differs;
    bool can_undo;
    // differs_from_remote changed on the way (a keystroke was edited too).
    bool differs_moved;
};

class LightCues : public Session, public testing::WithParamInterface<LightCueCase> {};

TEST_P(LightCues, AreNoUnsavedChange) {
    const LightCueCase& c = GetParam();
    QSignalSpy differs(&session_, &EditSession::differs_from_remote_changed);
    c.act(*this);
    settle();
    EXPECT_EQ(settings_.multiplier_a(), c.multiplier_a);
    EXPECT_EQ(settings_.speed(), c.speed);
    EXPECT_EQ(session_.differs_from_remote(), c.differs);
    EXPECT_EQ(settings_.unsaved_changes(), c.differs);
    EXPECT_EQ(session_.can_undo(), c.can_undo);
    EXPECT_EQ(differs.count() > 0, c.differs_moved);
    EXPECT_FALSE(session_.snapshot().contains(QStringLiteral("multiplier_a")));
}

INSTANTIATE_TEST_SUITE_P(EditSession, LightCues,
                         testing::Values(LightCueCase{"changed", [](Session& s) { s.edit("multiplier_a", 3); }, 3,
                                                      "Slow", false, true, false},
                                         LightCueCase{"changed_and_undone",
                                                      [](Session& s) {
                                                          s.edit("speed", "Fast");
                                                          s.settle();
                                                          s.session_.undo();
                                                      },
                                                      1, "Slow", false, false, false},
                                         LightCueCase{"beside_a_keystroke",
                                                      [](Session& s) {
                                                          s.edit("multiplier_a", 3);
                                                          s.edit("forward_a", "F5");
                                                      },
                                                      3, "Slow", true, true, true},
                                         LightCueCase{"left_alone_by_revert",
                                                      [](Session& s) {
                                                          s.edit("multiplier_a", 3);
                                                          s.edit("forward_a", "F5");
                                                          s.settle();
                                                          s.session_.revert();
                                                      },
                                                      3, "Slow", false, true, true},
                                         LightCueCase{"kept_over_a_new_read_after_a_save",
                                                      [](Session& s) {
                                                          s.edit("speed", "Fast");
                                                          s.edit("forward_a", "F5");
                                                          s.settle();
                                                          ASSERT_TRUE(s.session_.save());
                                                          s.unplug();
                                                          s.controller_.check_device_connection();
                                                          s.plug(remote_defaults());
                                                          s.controller_.check_device_connection();
                                                          ASSERT_TRUE(s.controller_.settings_loaded());
                                                      },
                                                      1, "Fast", false, false, true},
                                         LightCueCase{"kept_over_a_new_read_and_still_undoable",
                                                      [](Session& s) {
                                                          s.edit("multiplier_a", 4);
                                                          s.settle();
                                                          s.controller_._read_settings_from_device();
                                                      },
                                                      4, "Slow", false, true, false}),
                         [](const testing::TestParamInfo<LightCueCase>& info) { return info.param.name; });

// What a save ends in, and what it leaves: the kind, whether its detail says
// something, the file on the remote and the unsaved state.
struct SaveCase {
    const char* name;
    // Runs between the edit to F5 and the save.
    std::function<void(Session&)> before;
    // Failed means that the write was tried and went wrong, as when the controller had not yet
    // noticed the missing remote. Refused means that the session already knew it could not save.
    EditSession::SaveOutcome outcome;
    // Expected for Failed alone; a refusal and a success both leave the detail empty.
    bool detail;
    // Doubles as the return value of save(), and its opposite is the unsaved state afterwards: a
    // save that does not go through must keep the edit as unsaved.
    bool written;
};

class Saving : public Session, public testing::WithParamInterface<SaveCase> {};

TEST_P(Saving, TellsItsOutcomeAsAKindAndADetail) {
    const SaveCase& c = GetParam();
    // There is no settle() after this, so the save also has to take in an edit whose step is still
    // open.
    edit("forward_a", "F5");
    c.before(*this);
    QSignalSpy finished(&session_, &EditSession::save_finished);
    EXPECT_EQ(session_.save(), c.written);
    // A refusal must send the signal too, or a window waiting for the outcome would never hear of
    // it.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(session_.save_outcome(), c.outcome);
    EXPECT_EQ(!session_.save_detail().isEmpty(), c.detail) << session_.save_detail().toStdString();
    // 132 is the code of F5, while the defaults hold 148 for this key, so finding it proves that
    // the edit reached the file.
    EXPECT_EQ(remote_file().find("\"forwardAKey\":132") != std::string::npos, c.written) << remote_file();
    EXPECT_EQ(session_.differs_from_remote(), !c.written);
    EXPECT_EQ(settings_.unsaved_changes(), !c.written);
}

INSTANTIATE_TEST_SUITE_P(
    EditSession, Saving,
    testing::Values(SaveCase{"written", [](Session&) {}, EditSession::SaveOutcome::Saved, false, true},
                    SaveCase{"remote_pulled_out_before_the_poll_saw_it", [](Session& s) { s.unplug(); },
                             EditSession::SaveOutcome::Failed, true, false},
                    SaveCase{"no_remote",
                             [](Session& s) {
                                 s.unplug();
                                 s.controller_.check_device_connection();
                             },
                             EditSession::SaveOutcome::Refused, false, false},
                    SaveCase{"damaged_settings_file",
                             [](Session& s) {
                                 s.unplug();
                                 s.controller_.check_device_connection();
                                 // Cut off in the middle of the JSON. The unplug and check before
                                 // it make the controller treat this as a newly connected remote
                                 // and read the file.
                                 s.plug("{\"firmwareVersion\": ");
                                 s.controller_.check_device_connection();
                             },
                             EditSession::SaveOutcome::Refused, false, false}),
    [](const testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

// A delay off the remote's steps is held as it was set while the delay reads
// the default: the unsaved flag and "differs from the remote" follow what a
// save would write, so a save that fails on it leaves both set, and Revert
// takes it back.
TEST_F(Session, TheUnsavedFlagFollowsTheHeldRecord) {
    struct Case {
        const char* name;
        double delay;
        bool saves;  // a whole number of milliseconds
    };
    for (const Case& c : {Case{"a third of a second", 1.0 / 3.0, false}, Case{"a tenth of a second", 0.1, true}}) {
        SCOPED_TRACE(c.name);
        controller_._read_settings_from_device();
        session_.restart();
        const std::string before = remote_file();
        edit("delay", c.delay);
        settle();
        EXPECT_EQ(settings_.delay(), 0.0);
        EXPECT_TRUE(session_.differs_from_remote());
        EXPECT_TRUE(settings_.unsaved_changes());
        EXPECT_EQ(session_.save(), c.saves);
        EXPECT_EQ(session_.differs_from_remote(), !c.saves);
        EXPECT_EQ(settings_.unsaved_changes(), !c.saves);
        if (c.saves) {
            EXPECT_NE(remote_file().find("\"keystrokeDelayTime\":100,"), std::string::npos) << remote_file();
            plug(before);
            continue;
        }
        EXPECT_EQ(remote_file(), before);
        EXPECT_EQ(session_.save_outcome(), EditSession::SaveOutcome::Failed);
        session_.revert();
        EXPECT_EQ(settings_.settings().keystrokes.delay, 0.0);
        EXPECT_FALSE(session_.differs_from_remote());
        EXPECT_FALSE(settings_.unsaved_changes());
    }
}

// Another program rewrites the remote's file in place while the window shows
// it. With nothing edited the next tick reads it again; with unsaved edits
// they stay, and a save writes nothing over the other program's bytes until
// the person chooses to.
struct OutsideWriteCase {
    const char* name;
    bool edited;                             // forward B set to F6 first
    bool tick;                               // a tick of the poll comes before the save
    std::function<void(Session&)> choose;    // after a save that met the change
    std::vector<std::string> on_the_remote;  // pieces of the file at the end
    QString forward_a;                       // shown at the end
    bool unsaved;
};

class OutsideWrite : public Session, public testing::WithParamInterface<OutsideWriteCase> {};

TEST_P(OutsideWrite, NeverWritesOverBytesNotRead) {
    const OutsideWriteCase& c = GetParam();
    if (c.edited) edit("forward_b", "F6");
    settle();
    QSignalSpy read_again(&controller_, &MainController::remote_read_again);
    // Forward A becomes F1 (148 to 128: the same length), with the file's
    // time put back, as a FAT volume's two-second times would hide it.
    const std::string theirs = replaced(remote_defaults(), "\"forwardAKey\":148", "\"forwardAKey\":128");
    const auto time = std::filesystem::last_write_time(config_path());
    ASSERT_TRUE(file_io::write_in_place(config_path(), theirs).has_value());
    std::filesystem::last_write_time(config_path(), time);
    if (c.tick) controller_.check_device_connection();
    if (!c.edited && c.tick) {
        EXPECT_EQ(read_again.count(), 1);
        EXPECT_EQ(shown("forward_a"), QStringLiteral("F1"));
        EXPECT_FALSE(controller_.remote_changed());
        EXPECT_TRUE(session_.save());
    } else {
        EXPECT_EQ(read_again.count(), 0);
        EXPECT_EQ(shown("forward_a"), QStringLiteral("RIGHT"));
        EXPECT_EQ(controller_.remote_changed(), c.tick);
        EXPECT_FALSE(session_.save());
        EXPECT_EQ(session_.save_outcome(), EditSession::SaveOutcome::RemoteChanged);
        EXPECT_TRUE(controller_.remote_changed());
        EXPECT_EQ(remote_file(), theirs);
        if (c.edited) {
            EXPECT_TRUE(settings_.unsaved_changes());
        }
        c.choose(*this);
    }
    for (const std::string& piece : c.on_the_remote) EXPECT_NE(remote_file().find(piece), std::string::npos) << piece;
    EXPECT_EQ(shown("forward_a"), c.forward_a);
    EXPECT_EQ(settings_.unsaved_changes(), c.unsaved);
    EXPECT_EQ(session_.differs_from_remote(), c.unsaved);
    // Unless edits still wait over the other program's bytes, the window holds
    // what it read or wrote: the next tick changes nothing.
    controller_.check_device_connection();
    EXPECT_EQ(controller_.remote_changed(), c.unsaved);
    EXPECT_EQ(read_again.count(), !c.edited && c.tick ? 1 : 0);
}

const auto kOverwrite = [](Session& s) {
    EXPECT_TRUE(s.session_.save_over_remote_change());
    EXPECT_EQ(s.session_.save_outcome(), EditSession::SaveOutcome::Saved);
};
const auto kReadTheirs = [](Session& s) {
    s.session_.take_remote();
    EXPECT_FALSE(s.session_.can_undo());
};
const auto kCancel = [](Session&) {};

INSTANTIATE_TEST_SUITE_P(
    EditSession, OutsideWrite,
    testing::Values(
        OutsideWriteCase{"nothing_edited_is_read_again", false, true, kCancel, {"\"forwardAKey\":128"}, "F1", false},
        OutsideWriteCase{
            "nothing_edited_and_no_tick_yet_asks", false, false, kReadTheirs, {"\"forwardAKey\":128"}, "F1", false},
        OutsideWriteCase{"edits_kept_and_written_over_theirs_when_chosen",
                         true,
                         true,
                         kOverwrite,
                         {"\"forwardAKey\":148", "\"forwardBKey\":133"},
                         "RIGHT",
                         false},
        OutsideWriteCase{"edits_dropped_for_theirs_when_chosen",
                         true,
                         true,
                         kReadTheirs,
                         {"\"forwardAKey\":128", "\"forwardBKey\":148"},
                         "F1",
                         false},
        OutsideWriteCase{"edits_kept_and_nothing_written_on_cancel",
                         true,
                         true,
                         kCancel,
                         {"\"forwardAKey\":128", "\"forwardBKey\":148"},
                         "RIGHT",
                         true},
        OutsideWriteCase{"a_change_since_the_last_tick_asks_too",
                         true,
                         false,
                         kCancel,
                         {"\"forwardAKey\":128", "\"forwardBKey\":148"},
                         "RIGHT",
                         true}),
    [](const testing::TestParamInfo<OutsideWriteCase>& info) { return info.param.name; });

// The remote's state as the window binds to it, never from message text.
struct StateCase {
    const char* name;
    std::function<void(Session&)> act;
    EditSession::RemoteState state;
    // Of the states in this table, only a remote that was read can be saved to. One with a damaged
    // file is connected but refuses, so its file is not overwritten.
    bool can_save;
};

class RemoteStates : public Session, public testing::WithParamInterface<StateCase> {};

TEST_P(RemoteStates, FollowTheController) {
    GetParam().act(*this);
    // Read without settle(): the state must be right as soon as the controller's check returns.
    EXPECT_EQ(session_.remote_state(), GetParam().state);
    EXPECT_EQ(session_.can_save(), GetParam().can_save);
}

INSTANTIATE_TEST_SUITE_P(EditSession, RemoteStates,
                         testing::Values(StateCase{"read", [](Session&) {}, EditSession::RemoteState::Simulated, true},
                                         StateCase{"unplugged",
                                                   [](Session& s) {
                                                       s.unplug();
                                                       s.controller_.check_device_connection();
                                                   },
                                                   EditSession::RemoteState::NoRemote, false},
                                         StateCase{"file_damaged",
                                                   [](Session& s) {
                                                       s.unplug();
                                                       s.controller_.check_device_connection();
                                                       // Valid JSON, but a list where an object is needed.
                                                       // A wrong shape counts as damaged just as broken
                                                       // syntax does.
                                                       s.plug("[]");
                                                       s.controller_.check_device_connection();
                                                   },
                                                   EditSession::RemoteState::FileDamaged, false},
                                         StateCase{"plugged_in_again",
                                                   [](Session& s) {
                                                       s.unplug();
                                                       s.controller_.check_device_connection();
                                                       s.plug(remote_defaults());
                                                       // The remote is usable again after its return, with
                                                       // no restart of the session. It reads as Simulated
                                                       // because the environment variable names a folder in
                                                       // place of a real volume.
                                                       s.controller_.check_device_connection();
                                                   },
                                                   EditSession::RemoteState::Simulated, true}),
                         [](const testing::TestParamInfo<StateCase>& info) { return info.param.name; });

// While a version check runs the remote is busy, and a save is refused
// without reaching the controller.
TEST_F(Session, BusyWhileTheVersionCheckRuns) {
    test::SilentServer silent;
    ASSERT_TRUE(silent.ok());
    // Port of a local server that leaves the check waiting, so that it is still running when the
    // timer below fires.
    controller_.set_version_source("http://127.0.0.1:" + std::to_string(silent.port()) + "/", {});
    edit("forward_a", "F5");
    std::optional<EditSession::RemoteState> during;
    // Starts as true, and `during` starts empty, so the expectations below also fail if the
    // timer's function never ran.
    bool saved = true;
    // Has to be set up before the check starts, because that call returns only when the check is
    // over. The timer fires inside it, from the event loop that the check keeps running.
    QTimer::singleShot(50, &controller_, [&] {
        during = session_.remote_state();
        saved = session_.save();
        // Ends the check, so that the call below returns without waiting for an answer from the
        // server.
        controller_.cancel_firmware_operation();
    });
    controller_.check_for_firmware_update();
    EXPECT_EQ(during, EditSession::RemoteState::Busy);
    EXPECT_FALSE(saved);
    EXPECT_EQ(session_.save_outcome(), EditSession::SaveOutcome::Refused);
    // The whole text is compared, so the refused save must not have touched the file at all.
    EXPECT_EQ(remote_file(), remote_defaults());
    EXPECT_EQ(session_.remote_state(), EditSession::RemoteState::Simulated);
}

// Restore defaults does nothing while the defaults show, a delay between
// the steps included (it shows as none); otherwise it is one step.
TEST_F(Session, RestoreDefaults) {
    // Watches the delay because restoring could reset it even when the other fields already match.
    QSignalSpy delay(&settings_, &SettingsInterface::delay_changed);
    session_.restore_defaults();
    EXPECT_EQ(delay.count(), 0);
    EXPECT_FALSE(session_.can_undo());

    unplug();
    controller_.check_device_connection();
    // The file counts in milliseconds and the settings in seconds, so 300 is read as 0.3.
    plug(replaced(remote_defaults(), "\"keystrokeDelayTime\":0", "\"keystrokeDelayTime\":300"));
    controller_.check_device_connection();
    ASSERT_EQ(settings_.settings().keystrokes.delay, 0.3);
    // 0.3 lies between two delay steps and shows as none, which is also the default. Nothing on
    // show differs, so the call must leave the stored delay as it is.
    session_.restore_defaults();
    EXPECT_EQ(settings_.settings().keystrokes.delay, 0.3);

    edit("forward_a", "F5");
    // Made in the same go as the edit above, so the two form one step. The restore after settle()
    // is a second one.
    edit("multiplier_a", 3);
    settle();
    session_.restore_defaults();
    settle();
    EXPECT_EQ(shown("forward_a"), QStringLiteral("RIGHT"));
    EXPECT_EQ(settings_.multiplier_a(), 1);
    // A single undo brings back F5 and the multiplier 3 together, which shows that the restore was
    // one step over several fields.
    session_.undo();
    EXPECT_EQ(shown("forward_a"), QStringLiteral("F5"));
    EXPECT_EQ(settings_.multiplier_a(), 3);
}

// The facts the window offers come from the same tables the settings
// interface and the translation use.
TEST(WindowFacts, DelayStepsAreTheValuesTheDelayTakes) {
    SettingsInterface settings(nullptr);
    ASSERT_EQ(EditSession::delay_steps().size(), 5);
    for (const QVariant& step : EditSession::delay_steps()) {
        // Setting a step and reading it back must give exactly the same number. A value that the
        // interface does not accept as a step would come back changed.
        settings.set_delay(step.toDouble());
        EXPECT_EQ(settings.delay(), step.toDouble());
    }
}

TEST(WindowFacts, DefaultsAreWhatAFreshSettingsInterfaceShows) {
    SettingsInterface settings(nullptr);
    const QVariantMap defaults = EditSession::defaults();
    // With the sizes equal and each field looked up below, the map can have neither a missing nor
    // an extra entry.
    ASSERT_EQ(defaults.size(), static_cast<qsizetype>(EditSession::FIELDS.size()));
    // data() is passed on without a length, so each entry of FIELDS must view a string that ends
    // in a null character.
    for (const std::string_view field : EditSession::FIELDS)
        EXPECT_EQ(defaults.value(QString::fromLatin1(field.data())), settings.property(field.data())) << field;
}

TEST(WindowFacts, EveryKeyNameTheWindowOffersReachesTheRemote) {
    const KeystrokeText text;
    ASSERT_EQ(text.keys().size(), static_cast<qsizetype>(KEY_TRANSLATION.size()));
    for (const QString& key : text.keys()) {
        const auto [code, modifier] = _translate_keystroke_to_key_modifier(key.toStdString());
        // The named keys have codes from 128 up, such as 148 for RIGHT. A lower one would lie in
        // the ASCII range, as the codes 65 and 66 of "A" and "B" do.
        EXPECT_GE(code, 128) << key.toStdString();
        EXPECT_EQ(modifier, 0);
    }
    // Collects the bit of each modifier. 0xFF means that the names offered reach all eight bits
    // and none beyond them; a missing name would leave a gap.
    std::int64_t all = 0;
    for (const QString& name : text.modifiers()) all |= _translate_keystroke_to_key_modifier(name.toStdString()).second;
    EXPECT_EQ(all, 0xFF);
}

// Keystroke texts as the window reads and writes them.
struct KeystrokeCase {
    const char* name;
    QString keystroke;
    // As split() must return them, in table order and not as typed: "SHIFT + CTRL + F5" gives
    // CTRL, then SHIFT.
    QStringList modifiers;
    // Empty when the text holds modifiers alone, or names a key that the table does not have, such
    // as ENTER.
    QString key;
    QString composed;  // compose() of the parts: the remote's own order
};

class Keystrokes : public testing::TestWithParam<KeystrokeCase> {};

TEST_P(Keystrokes, SplitAndComposeInTableOrder) {
    const KeystrokeCase& c = GetParam();
    const KeystrokeText text;
    const QVariantMap parts = text.split(c.keystroke);
    EXPECT_EQ(parts.value(QStringLiteral("modifiers")).toStringList(), c.modifiers);
    EXPECT_EQ(parts.value(QStringLiteral("key")).toString(), c.key);
    // Composes from the expected parts and not from the original text, so what split() leaves out
    // is gone: "CTRL + ENTER" becomes "CTRL". The emoji row matters because that one character
    // takes two UTF-16 units in a QString, and the space row because the text must not be trimmed
    // away.
    EXPECT_EQ(text.compose(c.modifiers, c.key), c.composed);
}

INSTANTIATE_TEST_SUITE_P(
    KeystrokeText, Keystrokes,
    testing::Values(
        KeystrokeCase{"named_key", QStringLiteral("RIGHT"), {}, QStringLiteral("RIGHT"), QStringLiteral("RIGHT")},
        KeystrokeCase{"modifiers_out_of_order",
                      QStringLiteral("SHIFT + CTRL + F5"),
                      {QStringLiteral("CTRL"), QStringLiteral("SHIFT")},
                      QStringLiteral("F5"),
                      QStringLiteral("CTRL + SHIFT + F5")},
        KeystrokeCase{"one_character",
                      QStringLiteral("ALT + é"),
                      {QStringLiteral("ALT")},
                      QStringLiteral("é"),
                      QStringLiteral("ALT + é")},
        KeystrokeCase{"emoji_is_one_character", QStringLiteral("🎉"), {}, QStringLiteral("🎉"), QStringLiteral("🎉")},
        KeystrokeCase{"modifiers_only",
                      QStringLiteral("CTRL + RALT"),
                      {QStringLiteral("CTRL"), QStringLiteral("RALT")},
                      QString(),
                      QStringLiteral("CTRL + RALT")},
        KeystrokeCase{
            "no_such_key", QStringLiteral("CTRL + ENTER"), {QStringLiteral("CTRL")}, QString(), QStringLiteral("CTRL")},
        KeystrokeCase{"space", QStringLiteral(" "), {}, QStringLiteral(" "), QStringLiteral(" ")}),
    [](const testing::TestParamInfo<KeystrokeCase>& info) { return info.param.name; });

// What a pressed key makes.
TEST(KeystrokeText, KeysOfEvents) {
    const KeystrokeText text;
    const struct {
        // The key code decides where it stands for a named key: F5, Print and Up are recognised
        // without any text.
        int key;
        // What the key typed. It decides when the code says nothing, as with Key_unknown and "ß",
        // but a control character such as the "\r" of Return is not taken as a key.
        QString text;
        // Empty means that the press makes no keystroke. Letters come out as capitals, "b" as "B",
        // while "ß" stays as it is.
        QString expected;
    } cases[] = {
        {Qt::Key_F5, {}, QStringLiteral("F5")},
        {Qt::Key_Print, {}, QStringLiteral("PRINTSCREEN")},
        {Qt::Key_Up, {}, QStringLiteral("UP")},
        {Qt::Key_B, QStringLiteral("b"), QStringLiteral("B")},
        {Qt::Key_Space, QStringLiteral(" "), QStringLiteral(" ")},
        {Qt::Key_Escape, {}, QString()},
        {Qt::Key_Return, QStringLiteral("\r"), QString()},
        {Qt::Key_unknown, QStringLiteral("ß"), QStringLiteral("ß")},
        {0x7f, {}, QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(text.key_of_event(c.key, c.text), c.expected) << c.key;
}

// What the search of keys finds, and what it says beside the list.
struct SearchCase {
    const char* name;
    QString query;
    QStringList first_keys;  // the first keys of the list, in order
    QString note_holds;      // empty: no note
    int count = -1;          // the whole list's length, where it matters
};

class KeySearch : public testing::TestWithParam<SearchCase> {};

TEST_P(KeySearch, FindsKeysAndSaysWhatItCannot) {
    const SearchCase& c = GetParam();
    const KeystrokeText text;
    const QVariantList items = text.search(c.query);
    QStringList keys;
    for (const QVariant& item : items) keys << item.toMap().value(QStringLiteral("key")).toString();
    EXPECT_EQ(keys.mid(0, c.first_keys.size()), c.first_keys) << keys.join(u'|').toStdString();
    if (c.count >= 0) {
        EXPECT_EQ(keys.size(), c.count) << keys.join(u'|').toStdString();
    }
    EXPECT_EQ(keys.removeDuplicates(), 0) << "a key offered twice";
    const QString note = text.search_note(c.query);
    if (c.note_holds.isEmpty()) {
        EXPECT_TRUE(note.isEmpty()) << note.toStdString();
    } else {
        EXPECT_TRUE(note.contains(c.note_holds)) << note.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    KeystrokeText, KeySearch,
    testing::Values(SearchCase{"esc", QStringLiteral("esc"), {}, QStringLiteral("can't send Escape"), 0},
                    SearchCase{"escape", QStringLiteral("Escape"), {}, QStringLiteral("can't send Escape"), 0},
                    SearchCase{"enter", QStringLiteral("enter"), {}, QStringLiteral("can't send Enter"), 0},
                    SearchCase{"return", QStringLiteral("return"), {}, QStringLiteral("can't send Enter"), 0},
                    SearchCase{"tab", QStringLiteral(" tab "), {}, QStringLiteral("can't send Tab"), 0},
                    SearchCase{"space_is_a_character", QStringLiteral("space"), {QStringLiteral(" ")}, {}, 1},
                    SearchCase{"black_finds_b", QStringLiteral("black"), {QStringLiteral("B")}, {}, 1},
                    SearchCase{"mute_finds_m", QStringLiteral("mute"), {QStringLiteral("M")}, {}, 1},
                    SearchCase{
                        "arrow_finds_the_arrows",
                        QStringLiteral("arrow"),
                        {QStringLiteral("RIGHT"), QStringLiteral("LEFT"), QStringLiteral("DOWN"), QStringLiteral("UP")},
                        {},
                        4},
                    SearchCase{"a_name_finds_its_key", QStringLiteral("print"), {QStringLiteral("PRINTSCREEN")}, {}, 1},
                    SearchCase{"a_letter_offers_its_key_then_the_character",
                               QStringLiteral("b"),
                               {QStringLiteral("B"), QStringLiteral("b")},
                               {}},
                    SearchCase{"nothing_found_says_so", QStringLiteral("xyzzy"), {}, QStringLiteral("No key"), 0},
                    SearchCase{"everything_without_a_text",
                               QString(),
                               {QStringLiteral("F1")},
                               {},
                               static_cast<int>(KEY_TRANSLATION.size() + 4 + MODIFIER_TRANSLATION.size())}),
    [](const testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

// Keystrokes as the key caps show them, for lists that name them in words.
TEST(KeystrokeText, ShownAsTheKeyCaps) {
    const KeystrokeText text;
    EXPECT_EQ(text.shown(QStringLiteral("CTRL + PAGEDOWN")), QStringLiteral("Ctrl + Page Down"));
    EXPECT_EQ(text.shown(QStringLiteral(" ")), QStringLiteral("Space"));
    EXPECT_EQ(text.shown(QStringLiteral("SHIFT + b")), QStringLiteral("Shift + b"));
    EXPECT_EQ(text.shown(QString()), QStringLiteral("None"));
}

// Sizes in one unit system, the file dialog's; delays as the delay choice gives them.
TEST(WindowWords, SizesAndDelays) {
    const struct {
        double bytes;
        const char* shown;
    } sizes[] = {
        {0, "0 bytes"},         {1, "1 byte"},         {1023, "1023 bytes"}, {1024, "1.00 KiB"},
        {300000, "292.97 KiB"}, {1572864, "1.50 MiB"}, {-1, "unknown"},
    };
    for (const auto& c : sizes) EXPECT_EQ(WindowWords::size_text(c.bytes), QString::fromUtf8(c.shown)) << c.bytes;
    const struct {
        double seconds;
        const char* shown;
    } delays[] = {{0, "None"}, {0.25, "0.25 s"}, {0.5, "0.5 s"}, {0.75, "0.75 s"}, {1, "1 s"}};
    for (const auto& c : delays) EXPECT_EQ(WindowWords::delay_text(c.seconds), QString::fromUtf8(c.shown)) << c.seconds;
}

}  // namespace
