/*
 * Draws a QMovie's current frame into a Qt Quick item. Setting a source replaces the movie, and
 * each frame change schedules a repaint. paint() scales the frame to fit the item. The paused flag
 * lives on the item, so a movie created later takes the same state.
 */
#include "app/desktop/ui/movieview.h"

#include <QMovie>
#include <QPainter>
#include <QQmlFile>

namespace vorta {

MovieView::MovieView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

MovieView::~MovieView() = default;

void MovieView::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    m_movie.reset();
    const QString path = QQmlFile::urlToLocalFileOrQrc(source);
    if (!path.isEmpty()) {
        m_movie = std::make_unique<QMovie>(path);
        // With CacheNone the movie decodes frames as it plays instead of keeping the frames it has
        // decoded.
        m_movie->setCacheMode(QMovie::CacheNone);
        connect(m_movie.get(), &QMovie::frameChanged, this, [this] { update(); });
        m_movie->start();
        m_movie->setPaused(m_paused);
    }
    update();
    emit sourceChanged();
}

void MovieView::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (m_movie)
        m_movie->setPaused(paused);
    emit pausedChanged();
}

void MovieView::paint(QPainter *painter)
{
    if (!m_movie)
        return;
    const QPixmap frame = m_movie->currentPixmap();
    if (frame.isNull())
        return;
    // Fitted into the item, centred, the picture's proportions kept.
    const QSizeF fitted = QSizeF(frame.size()).scaled(size(), Qt::KeepAspectRatio);
    // Example: a 200x100 frame in a 300x300 item fits to 300x150 and is drawn at (0, 75).
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(target, frame, QRectF(frame.rect()));
}

}  // namespace vorta
