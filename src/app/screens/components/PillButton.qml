import QtQuick
import QtQuick.Controls

// The screens' text button. "filled": accent colour with white text (the main action); "glass":
// translucent white on the dark backgrounds; "light": white with accent text, for light panels.
// While `busy` it shows a spinner instead of its text and ignores presses.
AbstractButton {
    id: control

    property string kind: "filled"
    property bool busy: false
    property color accent: "#4F5BD5"
    property real radius: height / 2
    property int fontSize: 15

    readonly property color textColor: kind === "light" ? accent : "white"

    implicitWidth: 200
    implicitHeight: 40
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    background: Rectangle {
        radius: control.radius
        color: {
            if (control.kind === "glass")
                return control.pressed ? Qt.rgba(1, 1, 1, 0.34) : control.hovered ? Qt.rgba(1, 1, 1, 0.26) : Qt.rgba(1, 1, 1, 0.18)
            if (control.kind === "light")
                return control.pressed ? "#E4E7F7" : control.hovered ? "#F4F5FD" : "white"
            return control.pressed ? Qt.darker(control.accent, 1.2) : control.hovered ? Qt.lighter(control.accent, 1.08) : control.accent
        }
        border.width: control.kind === "glass" ? 1 : control.kind === "light" ? 1 : 0
        border.color: control.kind === "glass" ? Qt.rgba(1, 1, 1, 0.35) : "#D5D9EE"
        opacity: control.enabled ? 1 : 0.55
    }

    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight

        Label {
            id: label
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            visible: !control.busy
            text: control.text
            color: control.textColor
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            font.pixelSize: control.fontSize
            font.weight: Font.DemiBold
        }
        Spinner {
            objectName: "buttonSpinner"
            anchors.centerIn: parent
            width: 22
            height: 22
            running: control.busy
            color: control.textColor
        }
    }
}
