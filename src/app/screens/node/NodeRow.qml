import QtQuick
import QtQuick.Controls
import Vorta
import Vorta.App

// One node of the list: name, rate and protocol, labels; at the end the measurement (or a spinner
// while it runs) and the speed test button. The selected node's row is shaded.
Rectangle {
    id: row

    required property int index
    required property string name
    required property string rateLine
    required property string labelLine
    required property string pingText
    required property bool pinging
    required property bool selected

    signal chosen(int index)
    signal measure(int index)

    objectName: "nodeRow" + index
    height: 66
    radius: 10
    // The texts are light on the panel's frosted glass; the chosen row is a darker pane.
    color: selected ? Qt.rgba(0, 0, 0, 0.12) : hover.hovered ? Qt.rgba(0, 0, 0, 0.05) : "transparent"

    HoverHandler { id: hover }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: row.chosen(row.index)
    }

    Column {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: trailing.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3

        Label {
            objectName: "nodeName"
            width: parent.width
            text: row.name
            elide: Text.ElideRight
            color: "white"
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Label {
            objectName: "nodeRate"
            width: parent.width
            text: row.rateLine
            elide: Text.ElideRight
            color: Qt.rgba(1, 1, 1, 0.78)
            font.pointSize: 10
        }
        Label {
            objectName: "nodeLabels"
            width: parent.width
            text: row.labelLine
            elide: Text.ElideRight
            color: Qt.rgba(1, 1, 1, 0.78)
            font.pointSize: 10
        }
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Loader {
            anchors.verticalCenter: parent.verticalCenter
            active: row.pinging
            visible: active
            sourceComponent: Spinner {
                objectName: "nodePinging"
                width: 20
                height: 20
                color: "white"
            }
        }
        Label {
            objectName: "nodePing"
            anchors.verticalCenter: parent.verticalCenter
            visible: !row.pinging
            text: row.pingText
            color: row.pingText === "Error" ? "#FF9A9A" : parseInt(row.pingText) > 300 ? "#FFD27A" : "#8CF5C2"
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        PillButton {
            objectName: "nodePingButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: !row.pinging
            kind: "light"
            // Wide enough for its text in every language ("Speed test" does not fit 56 px).
            width: Math.max(56, implicitContentWidth + 24)
            height: 30
            text: I18n.text("proxie_speed_test")
            fontSize: 13
            onClicked: row.measure(row.index)
        }
    }
}
