import QtQuick
import QtQuick.Controls

// A round icon button for the application bar, light on the dark top of the backgrounds. The
// optional text follows the icon.
AbstractButton {
    id: control

    // An AppIcon name, or "" with `iconSource` for an image.
    property string glyph
    property url iconSource
    property string tip
    property color tint: "white"

    implicitWidth: text.length > 0 ? content.implicitWidth + 24 : 40
    implicitHeight: 40
    hoverEnabled: true
    focusPolicy: Qt.TabFocus

    ToolTip.visible: tip.length > 0 && hovered
    ToolTip.delay: 600
    ToolTip.text: tip

    background: Rectangle {
        radius: height / 2
        color: control.pressed ? Qt.rgba(1, 1, 1, 0.26) : control.hovered ? Qt.rgba(1, 1, 1, 0.16) : "transparent"
        border.width: control.visualFocus ? 1 : 0
        border.color: Qt.rgba(1, 1, 1, 0.6)
    }

    contentItem: Item {
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight

        Row {
            id: content
            anchors.centerIn: parent
            spacing: 6

            AppIcon {
                visible: control.glyph.length > 0
                name: control.glyph
                color: control.tint
                width: 22
                height: 22
                anchors.verticalCenter: parent.verticalCenter
            }
            Image {
                visible: control.glyph.length === 0 && control.iconSource.toString().length > 0
                source: control.iconSource
                width: 20
                height: 20
                sourceSize: Qt.size(40, 40)
                fillMode: Image.PreserveAspectFit
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                visible: control.text.length > 0
                text: control.text
                color: control.tint
                font.pixelSize: 14
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
