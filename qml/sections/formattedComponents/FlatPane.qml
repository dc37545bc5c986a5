import QtQuick
import QtQuick.Templates as T

// A pane that draws only the background it is given, as every pane of the
// window does. The style's pane would load its shadow effect with it, which
// a flat pane never shows.
T.Pane {
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    padding: 12
}
