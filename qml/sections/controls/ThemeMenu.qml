import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "../formattedComponents"

// The choice of theme under the header's Theme button; made when first opened.
WindowMenu {
    id: themeMenu

    // The header (Header.qml) and its Theme button.
    required property var header
    required property Item button

    objectName: "themeMenu"
    title: qsTr("Theme")
    parent: themeMenu.button
    y: themeMenu.button.height
    x: themeMenu.button.width - width

    MenuItem {
        objectName: "theme_" + (-1)
        text: themeMenu.header.themes[0].text
        checkable: true
        checked: themeMenu.header.themeChoice === -1
        Accessible.description: themeMenu.header.themes[0].detail
        Keys.onReturnPressed: triggered()
        Keys.onEnterPressed: triggered()
        onTriggered: themeMenu.header.themeChosen(-1)
    }

    MenuItem {
        objectName: "theme_" + (Material.Light)
        text: themeMenu.header.themes[1].text
        checkable: true
        checked: themeMenu.header.themeChoice === Material.Light
        Accessible.description: themeMenu.header.themes[1].detail
        Keys.onReturnPressed: triggered()
        Keys.onEnterPressed: triggered()
        onTriggered: themeMenu.header.themeChosen(Material.Light)
    }

    MenuItem {
        objectName: "theme_" + (Material.Dark)
        text: themeMenu.header.themes[2].text
        checkable: true
        checked: themeMenu.header.themeChoice === Material.Dark
        Accessible.description: themeMenu.header.themes[2].detail
        Keys.onReturnPressed: triggered()
        Keys.onEnterPressed: triggered()
        onTriggered: themeMenu.header.themeChosen(Material.Dark)
    }
}
