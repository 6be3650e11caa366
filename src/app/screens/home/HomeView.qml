import QtQuick
import QtQuick.Controls
import Vorta
import Vorta.App

// The home screen. While the opening load runs only the progress indicator shows; then, top to
// bottom: the account, the four link images, the local proxy address, the connect button, the
// status line, the node button, the proxy mode, the version and the platform.
Page {
    id: page
    objectName: "homeView"

    property QtObject controller: Router.controller("/home")
    readonly property QtObject global: controller ? controller.globalController : null

    background: Image {
        source: Assets.url("assets/images/main/main.png")
        fillMode: Image.PreserveAspectCrop
        // Decoded at the size it is shown (the window's, at the screen's pixel ratio), not at the
        // picture's own: a quarter of the memory, and no scaling at every frame.
        sourceSize: Qt.size(Math.max(width, 400), Math.max(height, 740))
    }

    SysAppBar {
        id: bar
        title: ""

        BarButton {
            objectName: "refreshNodesButton"
            glyph: "refresh"
            tip: I18n.text("home_refresh_nodes")
            onClicked: page.controller.refreshNodes()
        }
        BarButton {
            objectName: "logoutButton"
            glyph: "exit"
            tip: I18n.text("home_switch_account")
            onClicked: page.controller.logout()
        }
        BarButton {
            objectName: "connectionsButton"
            glyph: "info"
            tip: I18n.text("home_connection_details")
            onClicked: page.controller.openConnections()
        }
    }

    Spinner {
        objectName: "homeLoading"
        anchors.centerIn: parent
        width: 40
        height: 40
        running: page.controller ? page.controller.isLoading : false
    }

    Flickable {
        id: body
        objectName: "homeBody"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: page.controller ? !page.controller.isLoading : false
        contentHeight: column.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: column
            y: 8
            width: body.width
            spacing: 0

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width - 48
                height: account.implicitHeight + 24
                radius: 16
                color: Qt.rgba(1, 1, 1, 0.14)
                border.color: Qt.rgba(1, 1, 1, 0.22)

                UserStatusWidget {
                    id: account
                    anchors.centerIn: parent
                    loading: page.controller ? page.controller.isLoading : false
                    userName: page.controller ? page.controller.userName : ""
                    trafficText: page.controller ? page.controller.trafficText : ""
                    expiryText: page.controller ? page.controller.expiryText : ""
                    onRefresh: page.controller.refreshUser()
                }
            }

            Item { width: 1; height: 18 }

            Row {
                objectName: "linkImages"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 30

                Repeater {
                    model: page.controller ? page.controller.imageLinks : []
                    delegate: Image {
                        id: link
                        required property int index
                        required property string modelData
                        objectName: "linkImage" + index
                        width: 60
                        height: 60
                        sourceSize: Qt.size(120, 120)
                        source: Assets.url(modelData)
                        scale: linkArea.pressed ? 0.94 : linkArea.containsMouse ? 1.05 : 1
                        Behavior on scale { NumberAnimation { duration: 90 } }
                        MouseArea {
                            id: linkArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: page.controller.tapImage(link.index)
                        }
                    }
                }
            }

            Item { width: 1; height: 35 }

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width - 48
                height: 36
                radius: 10
                color: Qt.rgba(1, 1, 1, 0.12)

                Label {
                    objectName: "httpText"
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.controller ? page.controller.httpText : ""
                    color: "white"
                    font.pixelSize: 13
                    font.family: "monospace"
                }
                Label {
                    objectName: "socketText"
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.controller ? page.controller.socketText : ""
                    color: "white"
                    font.pixelSize: 13
                    font.family: "monospace"
                }
            }

            Item { width: 1; height: 10 }

            ConnectionWidget {
                anchors.horizontalCenter: parent.horizontalCenter
                status: page.controller ? page.controller.connectionStatus : "disconnected"
                onTap: page.controller.connectButton()
            }

            Label {
                objectName: "statusMessage"
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width - 48
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                topPadding: 4
                text: page.global ? page.global.statusMessage : ""
                color: "white"
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }

            Item { width: 1; height: 20 }

            PillButton {
                objectName: "nodeButton"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 200
                height: 40
                radius: 10
                kind: "glass"
                text: page.controller ? page.controller.nodeText : ""
                onClicked: page.controller.openNodes()
            }

            Item { width: 1; height: 20 }

            ButtonSelect {
                anchors.horizontalCenter: parent.horizontalCenter
                labels: [I18n.text("setting_mode_rules"), I18n.text("setting_mode_global")]
                selectedIndex: page.controller ? page.controller.modeIndex : 0
                onSelect: (index) => page.controller.selectMode(index)
            }

            Item { width: 1; height: 20 }

            Label {
                objectName: "versionText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: I18n.fill("home_version", {version: page.global ? page.global.versionText : ""})
                color: Qt.rgba(1, 1, 1, 0.8)
                font.pixelSize: 12
            }

            Item { width: 1; height: 2 }

            Label {
                objectName: "platformText"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: page.global ? page.global.platformText.length > 0 : false
                text: I18n.fill("home_platform", {platform: page.global ? page.global.platformText : ""})
                color: Qt.rgba(1, 1, 1, 0.8)
                font.pixelSize: 12
            }
        }
    }
}
