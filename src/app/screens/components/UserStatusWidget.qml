import QtQuick
import QtQuick.Controls
import Vorta.App

// The account at the top of the home screen: the user name with a refresh button, then the expiry
// and the remaining traffic in small type.
Column {
    id: widget
    objectName: "userStatusWidget"

    property bool loading: false
    property string userName
    property string trafficText
    property string expiryText

    // Pressed refresh while nothing is loading.
    signal refresh()

    spacing: 4

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 6

        Label {
            objectName: "userName"
            width: 150
            anchors.verticalCenter: parent.verticalCenter
            text: widget.userName
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignRight
            color: "white"
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }

        AbstractButton {
            id: refreshButton
            objectName: "refreshUserButton"
            width: 32
            height: 32
            anchors.verticalCenter: parent.verticalCenter
            hoverEnabled: true
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: I18n.text("home_refresh_account")
            onClicked: {
                if (!widget.loading)
                    widget.refresh()
            }

            background: Rectangle {
                radius: width / 2
                color: refreshButton.pressed ? Qt.rgba(1, 1, 1, 0.26) : refreshButton.hovered ? Qt.rgba(1, 1, 1, 0.16) : "transparent"
            }
            contentItem: Item {
                Spinner {
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    running: widget.loading
                }
                Image {
                    anchors.centerIn: parent
                    visible: !widget.loading
                    width: 20
                    height: 20
                    sourceSize: Qt.size(40, 40)
                    source: Assets.url("assets/images/main/refresh.png")
                }
            }
        }
    }

    Label {
        objectName: "expiryText"
        anchors.horizontalCenter: parent.horizontalCenter
        text: widget.expiryText
        color: Qt.rgba(1, 1, 1, 0.85)
        font.pixelSize: 12
    }
    Label {
        objectName: "trafficText"
        anchors.horizontalCenter: parent.horizontalCenter
        text: widget.trafficText
        color: Qt.rgba(1, 1, 1, 0.85)
        font.pixelSize: 12
    }
}
