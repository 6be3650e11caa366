import QtQuick
import QtQuick.Controls
import Vorta
import Vorta.App

// The node list: the two strategies, then every node with its measurement. Tapping a node selects
// it and closes the screen; "Ping All" measures every node at once; pulling the list down fetches
// the node list again.
Page {
    id: page
    objectName: "nodeView"

    property QtObject controller: Router.controller("/node")

    background: Image {
        source: Assets.url("assets/images/node/nodebg.png")
        fillMode: Image.Stretch
        // Decoded at the size it is shown (the window's, at the screen's pixel ratio), not at the
        // picture's own: a quarter of the memory, and no scaling at every frame.
        sourceSize: Qt.size(Math.max(width, 400), Math.max(height, 740))
    }

    SysAppBar {
        id: bar
        height: 96
        title: I18n.text("node_list_title")
        showBack: true
        onBackRequested: Router.back()

        BarButton {
            objectName: "pingAllButton"
            iconSource: Assets.url("assets/images/main/refresh.png")
            text: "Ping All"
            tip: "Ping All"
            onClicked: page.controller.pingAll()
        }
    }

    Image {
        id: panel
        objectName: "nodePanel"
        width: 376
        height: 600
        anchors.top: bar.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        source: Assets.url("assets/images/node/nodetablebg.png")
        sourceSize: Qt.size(376, 600)  // logical pixels: the screen's pixel ratio is applied

        Column {
            id: header
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 14
            spacing: 8

            Spinner {
                objectName: "nodeLoading"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 24
                height: 24
                color: "#4F5BD5"
                running: page.controller ? page.controller.isLoading : false
            }
            PillButton {
                objectName: "autoRecommendButton"
                width: parent.width
                height: 38
                kind: page.controller && page.controller.displayStrategy === 1 ? "filled" : "light"
                text: I18n.text("node_auto")
                onClicked: page.controller.filterNodesWithLeastUsersInHK()
            }
            PillButton {
                objectName: "showAllButton"
                width: parent.width
                height: 38
                kind: page.controller && page.controller.displayStrategy === 0 ? "filled" : "light"
                text: I18n.text("node_tit")
                onClicked: page.controller.showAllNodes()
            }
        }

        ListView {
            id: list
            objectName: "nodeList"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
            anchors.margins: 8
            anchors.topMargin: 10
            clip: true
            spacing: 2
            reuseItems: true
            boundsBehavior: Flickable.DragOverBounds
            model: page.controller ? page.controller.nodesToDisplay : null

            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            // Pull-to-refresh: released far enough above the top, the node list is fetched again.
            readonly property bool pulledFar: contentY - originY < -64
            onDragEnded: {
                if (pulledFar)
                    page.controller.refreshNodes()
            }

            header: Item {
                width: ListView.view.width
                height: page.controller && page.controller.refreshing ? 36 : 0
                Spinner {
                    objectName: "nodeRefreshing"
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    color: "#4F5BD5"
                    running: page.controller ? page.controller.refreshing : false
                }
            }

            delegate: NodeRow {
                width: ListView.view.width
                onChosen: (row) => page.controller.selectRow(row)
                onMeasure: (row) => page.controller.pingRow(row)
            }
        }

        Label {
            objectName: "nodeListEmpty"
            anchors.centerIn: list
            visible: list.count === 0 && !(page.controller && page.controller.isLoading)
            text: I18n.text("node_empty")
            color: "#7A8099"
            font.pixelSize: 14
        }
    }
}
