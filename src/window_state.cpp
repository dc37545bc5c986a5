/*
 * Keeps a window's state as a small JSON object and applies it to a live window. place() reads the
 * file, fits the kept rectangle to the current screens, then follows the window's moves and
 * resizes and notes its normal rectangle in normal_. remember() saves that note when the window is
 * maximised or full screen, so place() has to have run on the same window first; otherwise the
 * current geometry is saved. Reading is strict and gives up the whole state at the first bad
 * value, while writing replaces an unknown theme with "automatic".
 */
#include "window_state.h"

#include <algorithm>

#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>
#include <fmt/format.h>

#include "util/file_io.h"
#include "util/json_text.h"
#include "util/logging.h"
#include "util/paths.h"
#include "util/write_lock.h"

namespace lumen {

namespace {

using Json = nlohmann::ordered_json;

std::shared_ptr<spdlog::logger> log() {
    static const auto channel = logging::channel("window_state");
    return channel;
}

// Copies the UTF-8 units one by one, because u8string() gives char8_t text that does not convert
// to std::string by itself.
std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A state is a few lines.
constexpr std::size_t kStateFileLimit = 64 * 1024;
// Written into each file; reading only asks for a whole number of at least 1, so a file with a
// higher version is read by the same keys.
constexpr std::int64_t kVersion = 1;
// Beyond any desktop of today, and small enough that sums of them stay in an int.
constexpr std::int64_t kFarthest = 1'000'000;
constexpr std::int64_t kLargest = 100'000;

bool is_theme(const QString& theme) {
    return theme == QLatin1String("automatic") || theme == QLatin1String("light") || theme == QLatin1String("dark");
}

// Unknown keys are ignored, and a missing "maximized" or "theme" keeps its default; a key that is
// present but wrong fails the whole state.
std::expected<WindowState::Saved, std::string> state_from(const Json& value) {
    if (!value.is_object()) return std::unexpected("it holds no JSON object");
    // Has three outcomes: an error for a bad value, an empty optional for a missing key, or the
    // number. Callers therefore check twice, first for failure and then for presence.
    const auto whole = [&value](const char* key, std::int64_t least,
                                std::int64_t most) -> std::expected<std::optional<int>, std::string> {
        const auto found = value.find(key);
        if (found == value.end()) return std::nullopt;
        if (!found->is_number_integer() && !found->is_number_unsigned())
            return std::unexpected(fmt::format("\"{}\" is not a whole number", key));
        // Checked before the conversion to a signed number: 18446744073709551615 would otherwise
        // turn into -1 and pass as a valid "x".
        if (found->is_number_unsigned() && found->get<std::uint64_t>() > std::uint64_t(most))
            return std::unexpected(fmt::format("\"{}\" is beyond {}", key, most));
        const auto number = found->get<std::int64_t>();
        if (number < least || number > most)
            return std::unexpected(fmt::format("\"{}\" of {} is outside {} to {}", key, number, least, most));
        return static_cast<int>(number);
    };
    const auto version = whole("version", 1, INT32_MAX);
    if (!version) return std::unexpected(version.error());
    if (!*version) return std::unexpected("it has no \"version\"");

    WindowState::Saved saved;
    const auto x = whole("x", -kFarthest, kFarthest);
    const auto y = whole("y", -kFarthest, kFarthest);
    const auto width = whole("width", 1, kLargest);
    const auto height = whole("height", 1, kLargest);
    for (const auto* part : {&x, &y, &width, &height})
        if (!*part) return std::unexpected(part->error());
    const int given = int(x->has_value()) + int(y->has_value()) + int(width->has_value()) + int(height->has_value());
    // All four or none: a file with only "x" and "y" counts 2 and is refused, while one without
    // any leaves the geometry empty.
    if (given != 0 && given != 4) return std::unexpected("it gives only part of the window's size and place");
    if (given == 4) saved.geometry = QRect(**x, **y, **width, **height);

    if (const auto maximized = value.find("maximized"); maximized != value.end()) {
        if (!maximized->is_boolean()) return std::unexpected("\"maximized\" is not true or false");
        saved.maximized = maximized->get<bool>();
    }
    if (const auto theme = value.find("theme"); theme != value.end()) {
        // A value that is not a string becomes an empty text, which is_theme refuses, so both
        // mistakes end in the same error.
        const QString text = theme->is_string() ? QString::fromStdString(theme->get<std::string>()) : QString();
        if (!is_theme(text)) return std::unexpected("\"theme\" is not \"automatic\", \"light\" or \"dark\"");
        saved.theme = text;
    }
    return saved;
}

QString theme_of(const QString& theme) { return is_theme(theme) ? theme : QStringLiteral("automatic"); }

}  // namespace

WindowState::Saved WindowState::read(const std::string& path) {
    // No file is a first run, and says nothing.
    if (!file_io::exists(path)) return {};
    // Run on the spot, so that a failure to read, to parse or to accept the values ends in the one
    // warning below.
    auto state = [&]() -> std::expected<Saved, std::string> {
        const auto bytes = file_io::read_regular_file(path, kStateFileLimit);
        if (!bytes) return std::unexpected(bytes.error());
        const auto value = parse_json_text(*bytes);
        if (!value) return std::unexpected(value.error());
        return state_from(*value);
    }();
    if (state) return *state;
    LOG_WARNING(log(), "Ignoring the window's state in {}: {}", path, state.error());
    return {};
}

std::expected<void, std::string> WindowState::write(const std::string& path, const Saved& saved) {
    Json value = Json::object();
    value["version"] = kVersion;
    if (saved.geometry) {
        value["x"] = saved.geometry->x();
        value["y"] = saved.geometry->y();
        value["width"] = saved.geometry->width();
        value["height"] = saved.geometry->height();
    }
    value["maximized"] = saved.maximized;
    value["theme"] = theme_of(saved.theme).toStdString();
    // Taken once the JSON is built and held until write_whole has returned. Waiting for another
    // holder can block the caller for up to the default wait.
    const auto lock = WriteLock::take();
    if (!lock) return std::unexpected(lock.error());
    // Whole or not at all, and never through a link put in its place.
    const auto folder = std::filesystem::path(std::u8string(path.begin(), path.end())).parent_path();
    return file_io::write_whole(utf8(folder), path, value.dump(2) + "\n");
}

// For example, 800x600 saved at 1800,100 on a single 1920x1080 screen at 0,0 keeps its size; x is
// limited to 0..1120 and becomes 1120, and y stays 100.
QRect WindowState::clamped(const QRect& saved, const QList<QRect>& screens, const QSize& minimum) {
    if (screens.isEmpty()) return saved;
    QRect screen = screens.front();
    // Starting from 0 with a strict comparison keeps the first screen when none overlaps, and the
    // earlier one on a tie.
    qint64 shown = 0;
    for (const QRect& candidate : screens) {
        const QRect both = candidate.intersected(saved);
        // Widened before multiplying: 100000 by 100000 is beyond a 32-bit int.
        const qint64 area = both.isEmpty() ? 0 : qint64(both.width()) * both.height();
        if (area > shown) {
            shown = area;
            screen = candidate;
        }
    }
    // The screen's limit comes last, so it wins over the minimum. It also keeps the upper bounds
    // below from falling under the lower ones, which std::clamp requires.
    const int width = std::min(std::max(saved.width(), minimum.width()), screen.width());
    const int height = std::min(std::max(saved.height(), minimum.height()), screen.height());
    // Adds the width to left() because QRect::right() is one less than that sum, which would stop
    // the window a pixel short of the edge.
    const int x = std::clamp(saved.x(), screen.left(), screen.left() + screen.width() - width);
    const int y = std::clamp(saved.y(), screen.top(), screen.top() + screen.height() - height);
    return {x, y, width, height};
}

WindowState::WindowState(QObject* parent) : QObject(parent) {}

void WindowState::arrange(QQuickItem* item) const {
    if (!item) return;
    // Both kinds place their children when polished; an outer one sizes the
    // inner ones, so it goes first.
    if (item->inherits("QQuickLayout") || item->inherits("QQuickBasePositioner")) item->ensurePolished();
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children) arrange(child);
}

// The file is read before the window is checked, so the theme comes back even for a null window.
QString WindowState::place(QWindow* window) {
    const Saved saved = read(utf8(paths::window_state_file()));
    if (!window) return saved.theme;
    if (saved.geometry) {
        QList<QRect> screens;
        // The primary screen goes in first, since clamped() falls back to the front of the list;
        // the loop then skips it.
        if (QScreen* primary = QGuiApplication::primaryScreen()) screens << primary->availableGeometry();
        for (QScreen* screen : QGuiApplication::screens())
            if (screen != QGuiApplication::primaryScreen()) screens << screen->availableGeometry();
        // The frame (where the platform window and its frame exist already)
        // has to fit on the screen too.
        const QMargins frame = window->frameMargins();
        const QSize framing(frame.left() + frame.right(), frame.top() + frame.bottom());
        // Clamps the outer rectangle and takes the frame off again. With margins of 8 left, right
        // and bottom and 31 on top, 800x600 saved at 0,0 becomes 816x639 at -8,-31, moves to 0,0
        // on a screen starting there, and the window opens at 8,31.
        const QRect placed = clamped(saved.geometry->marginsAdded(frame), screens, window->minimumSize() + framing)
                                 .marginsRemoved(frame);
        if (placed != *saved.geometry)
            LOG_INFO(log(), "The window was at {},{} {}x{}; on the screens there are now it opens at {},{} {}x{}",
                     saved.geometry->x(), saved.geometry->y(), saved.geometry->width(), saved.geometry->height(),
                     placed.x(), placed.y(), placed.width(), placed.height());
        window->setGeometry(placed);
    }
    // Placing the same window again must not connect a second time; a different window first drops
    // the old one's connections.
    if (window_ != window) {
        if (window_) disconnect(window_, nullptr, this, nullptr);
        window_ = window;
        // Some platforms give a window that is being maximised the whole
        // screen before they say it is maximised: that size was never its own.
        const auto follow = [this] {
            if (!window_ || window_->windowStates() != Qt::WindowNoState) return;
            const QScreen* screen = window_->screen();
            // A normal window that exactly fills the free area is passed over too; remember()
            // still saves it rightly, as it reads the live geometry of a window that is not
            // enlarged.
            if (screen && window_->frameGeometry() == screen->availableGeometry()) return;
            normal_ = window_->geometry();
        };
        connect(window, &QWindow::xChanged, this, follow);
        connect(window, &QWindow::yChanged, this, follow);
        connect(window, &QWindow::widthChanged, this, follow);
        connect(window, &QWindow::heightChanged, this, follow);
    }
    // Noted before maximising, so there is a normal rectangle to save even if the window is never
    // moved or resized.
    normal_ = window->geometry();
    if (saved.maximized) window->setWindowStates(Qt::WindowMaximized);
    return saved.theme;
}

bool WindowState::remember(QWindow* window, const QString& theme) {
    if (!window) return false;
    Saved saved;
    const Qt::WindowStates states = window->windowStates();
    const bool enlarged = states & (Qt::WindowMaximized | Qt::WindowFullScreen);
    // A window placed at 100,100 with 800x600 and then maximised is saved with those numbers, not
    // the screen's. A window other than the placed one gives its current geometry.
    saved.geometry = enlarged && window == window_ && normal_.isValid() ? normal_ : window->geometry();
    // Full screen alone is not kept: such a window is saved as not maximised, with its normal
    // rectangle.
    saved.maximized = states & Qt::WindowMaximized;
    saved.theme = theme_of(theme);
    const std::string path = utf8(paths::window_state_file());
    if (auto written = write(path, saved); !written) {
        LOG_WARNING(log(), "Could not keep the window's size, place and theme for the next run: {}", written.error());
        return false;
    }
    LOG_DEBUG(log(), "Kept the window's state in {}", path);
    return true;
}

}  // namespace lumen
