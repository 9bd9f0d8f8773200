#include "model/Uuid.h"

#include <QUuid>

namespace corvane {

std::string newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

} // namespace corvane
