#include "core/Money.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace {
constexpr std::uint64_t kMaxUnits = std::uint64_t(std::numeric_limits<std::int64_t>::max());

// "[-]whole.fraction", the fraction with a fixed number of digits, the whole part grouped by
// thousands or not, and a zero whole part written as "0" or left out. Written backwards into a
// buffer: amounts are turned into text by the ten thousand in fills and exports.
QString amountText(bool negative, std::uint64_t whole, std::uint64_t fraction, int fractionDigits, bool grouped,
                   bool zeroWhole)
{
    char16_t buffer[48];
    char16_t *p = buffer + 48;
    for (int i = 0; i < fractionDigits; ++i, fraction /= 10)
        *--p = char16_t(u'0' + fraction % 10);
    *--p = u'.';
    if (whole == 0 && zeroWhole)
        *--p = u'0';
    for (int digits = 0; whole != 0; ++digits, whole /= 10) {
        if (grouped && digits > 0 && digits % 3 == 0)
            *--p = u',';
        *--p = char16_t(u'0' + whole % 10);
    }
    if (negative)
        *--p = u'-';
    return QString(reinterpret_cast<const QChar *>(p), qsizetype(buffer + 48 - p));
}
} // namespace

Money Money::parse(const QString &text, bool *ok)
{
    if (ok)
        *ok = false;
    const QString s = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    std::uint64_t whole = 0;
    int wholeDigits = 0;
    while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
        whole = whole * 10 + std::uint64_t(s[i].unicode() - '0');
        if (whole > kMaxUnits / kScale)
            return {};
        ++wholeDigits;
        ++i;
    }
    std::uint64_t fraction = 0;
    int fractionDigits = 0;
    bool roundUp = false;
    if (i < s.size() && s[i] == QLatin1Char('.')) {
        ++i;
        while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
            const int digit = s[i].unicode() - '0';
            if (fractionDigits < 4)
                fraction = fraction * 10 + std::uint64_t(digit);
            else if (fractionDigits == 4)
                roundUp = digit >= 5; // half away from zero: only the fifth decimal decides
            ++fractionDigits;
            ++i;
        }
    }
    if (i != s.size() || wholeDigits + fractionDigits == 0)
        return {};
    for (int d = fractionDigits; d < 4; ++d)
        fraction *= 10;
    std::uint64_t units = whole * kScale + fraction + (roundUp ? 1 : 0);
    if (units > kMaxUnits)
        return {};
    if (ok)
        *ok = true;
    return Money(negative ? -std::int64_t(units) : std::int64_t(units));
}

Money Money::fromDouble(double d, bool *ok)
{
    if (!std::isfinite(d)) {
        if (ok)
            *ok = false;
        return {};
    }
    // An amount of at most four decimals lies within a hair of a whole number of units: its
    // shortest decimal can only round to that number (the check is far tighter than half a
    // unit), so no text is needed.
    const double scaled = d * double(kScale);
    if (std::abs(scaled) < 1e12) {
        const double nearest = std::round(scaled);
        if (std::abs(scaled - nearest) < 1e-6) {
            if (ok)
                *ok = true;
            return Money(std::int64_t(nearest));
        }
    }
    // Otherwise the shortest text that reads back as the same double is the decimal the value
    // was meant to be (0.1 + 0.2 gives 0.30000000000000004); then it rounds like typed text.
    return parse(QString::number(d, 'f', QLocale::FloatingPointShortest), ok);
}

Money Money::fromVariant(const QVariant &v, bool *ok)
{
    if (ok)
        *ok = true;
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt: {
        const qlonglong n = v.toLongLong();
        if (n > qlonglong(kMaxUnits / kScale) || n < -qlonglong(kMaxUnits / kScale)) {
            if (ok)
                *ok = false;
            return {};
        }
        return Money(n * kScale);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(v.toDouble(), ok);
    default:
        if (v.typeId() == qMetaTypeId<Money>())
            return v.value<Money>();
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return {};
        return parse(s, ok);
    }
}

QString Money::toSqlText() const
{
    const std::uint64_t magnitude = m_units < 0 ? std::uint64_t(0) - std::uint64_t(m_units) : std::uint64_t(m_units);
    return amountText(m_units < 0, magnitude / kScale, magnitude % kScale, 4, false, true);
}

QString Money::format() const
{
    const std::uint64_t magnitude = m_units < 0 ? std::uint64_t(0) - std::uint64_t(m_units) : std::uint64_t(m_units);
    const std::uint64_t cents = magnitude / 100 + (magnitude % 100 >= 50 ? 1 : 0);
    return amountText(m_units < 0 && cents != 0, cents / 100, cents % 100, 2, true, false);
}

QString Money::plainText() const
{
    QString t = toSqlText();
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t;
}
