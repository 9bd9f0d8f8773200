#include "model/LocalizedOrder.h"

#include <QLocale>
#include <QString>

namespace corvane {

namespace {
QLocale collationLocale()
{
    // The C locale has no collation rules at all (Qt then compares code units and ignores the
    // numeric mode); the interface is Japanese, so order by Japanese rules there.
    QLocale system = QLocale::system();
    if (system.language() == QLocale::C)
        return QLocale(QLocale::Japanese, QLocale::Japan);
    return system;
}
} // namespace

LocalizedOrder::LocalizedOrder() : collator_(collationLocale())
{
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    collator_.setNumericMode(true);
}

int LocalizedOrder::compare(std::string_view a, std::string_view b) const
{
    return collator_.compare(QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())),
                             QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())));
}

} // namespace corvane
