import QtQuick
import QtQuick.Controls

// A text field of the login form: no border, a light filled background that marks focus.
TextField {
    id: field

    implicitHeight: 42
    leftPadding: 14
    rightPadding: 14
    color: "#1E2235"
    placeholderTextColor: "#8A90A6"
    selectionColor: "#4F5BD5"
    selectedTextColor: "white"
    font.pixelSize: 15
    selectByMouse: true

    background: Rectangle {
        radius: 10
        color: field.activeFocus ? "white" : Qt.rgba(1, 1, 1, 0.9)
        border.width: field.activeFocus ? 2 : 0
        border.color: "#7C86F0"
    }
}
