import QtQuick
import QtQuick.Controls

// A segmented choice: one text button per label, side by side. The selected one is filled with the
// accent colour; the others are white with a thin border. Pressing any segment, the selected one
// included, emits select(index).
Row {
    id: group
    objectName: "buttonSelect"

    property var labels: []
    property int selectedIndex: 0
    property color accent: "#4F5BD5"

    signal select(int index)

    spacing: -1  // neighbours share their border line

    Repeater {
        model: group.labels

        delegate: AbstractButton {
            id: segment

            required property int index
            required property var modelData
            readonly property bool chosen: index === group.selectedIndex
            readonly property real leftRadius: index === 0 ? 4 : 0
            readonly property real rightRadius: index === group.labels.length - 1 ? 4 : 0

            objectName: "buttonSelectSegment" + index
            text: String(modelData)
            z: chosen ? 1 : 0
            implicitWidth: Math.max(88, label.implicitWidth + 28)
            implicitHeight: 34
            hoverEnabled: true

            onClicked: group.select(index)

            background: Canvas {
                id: shape
                readonly property color fill: segment.chosen ? (segment.pressed ? Qt.darker(group.accent, 1.15) : group.accent)
                                                             : (segment.pressed ? "#E8EAF6" : segment.hovered ? "#F3F4FB" : "white")
                antialiasing: true
                onFillChanged: requestPaint()
                onWidthChanged: requestPaint()
                onHeightChanged: requestPaint()
                onPaint: {
                    // Rounded only on the group's outer corners; one path for fill and border.
                    const ctx = getContext("2d")
                    ctx.reset()
                    const l = segment.leftRadius, r = segment.rightRadius
                    const x0 = 0.5, y0 = 0.5, x1 = width - 0.5, y1 = height - 0.5
                    ctx.beginPath()
                    ctx.moveTo(x0 + l, y0)
                    ctx.lineTo(x1 - r, y0)
                    ctx.arcTo(x1, y0, x1, y0 + r, r)
                    ctx.lineTo(x1, y1 - r)
                    ctx.arcTo(x1, y1, x1 - r, y1, r)
                    ctx.lineTo(x0 + l, y1)
                    ctx.arcTo(x0, y1, x0, y1 - l, l)
                    ctx.lineTo(x0, y0 + l)
                    ctx.arcTo(x0, y0, x0 + l, y0, l)
                    ctx.closePath()
                    ctx.fillStyle = fill
                    ctx.fill()
                    if (!segment.chosen) {
                        ctx.lineWidth = 1
                        ctx.strokeStyle = "#C5C9DE"
                        ctx.stroke()
                    }
                }
            }

            contentItem: Label {
                id: label
                text: segment.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: segment.chosen ? "white" : "#3B3F5C"
                font.pixelSize: 13
                font.weight: segment.chosen ? Font.DemiBold : Font.Normal
            }
        }
    }
}
