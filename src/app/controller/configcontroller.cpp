#include "app/controller/configcontroller.h"

#include <QRandomGenerator>

namespace vorta {

ConfigController::ConfigController(QObject *parent) : ControllerBase(parent)
{
    // 192 random bits, hex encoded: the core's controller only answers callers that know it.
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    m_coreSecret = QString::fromLatin1(bytes.toHex());
}

}  // namespace vorta
