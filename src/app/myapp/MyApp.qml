import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: root
    title: "Vorta"
    width: 400
    height: 740
    visible: true
    Label { anchors.centerIn: parent; text: "Vorta" }
}
