import QtQuick
import QtQuick.Controls
import Vorta
import Vorta.App

// The connections passing through the core, as its stream reports them: per connection the
// target and, below it, when it started.
Page {
    id: page
    objectName: "connectView"

    property QtObject controller: Router.controller("/connect")

    background: Image {
        source: Assets.url("assets/images/node/nodebg.png")
        fillMode: Image.Stretch
        // Decoded at the size it is shown (the window's, at the screen's pixel ratio), not at the
        // picture's own: a quarter of the memory, and no scaling at every frame.
        sourceSize: Qt.size(Math.max(width, 400), Math.max(height, 740))
    }

    SysAppBar {
        id: bar
        title: ""
        showBack: true
        onBackRequested: Router.back()

        Label {
            objectName: "connectBarText"
            text: I18n.text("connections_status")
            color: "white"
            font.pixelSize: 16
            font.weight: Font.DemiBold
            rightPadding: 12
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        }
    }

    Rectangle {
        id: tile
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        anchors.topMargin: 4
        radius: 14
        color: Qt.rgba(1, 1, 1, 0.9)
        border.color: Qt.rgba(1, 1, 1, 0.5)

        ListView {
            id: list
            objectName: "connectionList"
            anchors.fill: parent
            anchors.margins: 6
            clip: true
            reuseItems: true
            model: page.controller ? page.controller.connections : null
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            delegate: Item {
                id: entry
                required property int index
                required property string target
                required property string start

                objectName: "connectionRow" + index
                width: ListView.view.width
                height: lines.implicitHeight + 20

                Column {
                    id: lines
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10

                    Label {
                        objectName: "connectionTarget"
                        width: parent.width
                        text: entry.target
                        elide: Text.ElideMiddle
                        horizontalAlignment: Text.AlignLeft
                        color: "#1E2235"
                        font.pixelSize: 13
                    }
                    Label {
                        objectName: "connectionStart"
                        width: parent.width
                        text: entry.start
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                        color: "#5E6478"
                        font.pixelSize: 12
                    }
                }

                Rectangle {
                    anchors.bottom: parent.bottom
                    anchors.left: parent.left
                    anchors.right: parent.right
                    height: 1
                    color: "#D9DCE6"
                    visible: entry.index < list.count - 1
                }
            }
        }

        Label {
            objectName: "connectionListEmpty"
            anchors.centerIn: parent
            visible: list.count === 0
            text: I18n.text("connections_empty")
            color: "#7A8099"
            font.pixelSize: 14
        }
    }
}
