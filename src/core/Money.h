#pragma once
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <compare>
#include <cstdint>

// An amount of money, exact: a signed count of ten-thousandths in 64 bits (the range of
// numeric(19,4) up to about ±922,337,203,685,477.5807). Parsed from and bound as decimal text,
// so no value passes through binary floating point on its way to or from the database.
class Money
{
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Money() = default;
    static constexpr Money fromUnits(std::int64_t tenThousandths) { return Money(tenThousandths); }
    static Money fromWhole(std::int64_t whole) { return Money(whole * kScale); }

    // A plain decimal: optional sign, digits, optional point and digits; spaces around it are
    // allowed, group separators are not. More than four decimals round half away from zero.
    // *ok is false (and the result zero) for any other text, an empty one, or an amount out of
    // range.
    static Money parse(const QString &text, bool *ok = nullptr);
    // A value read from the database: numeric as text (exact), whole numbers, or a double
    // (SQLite keeps decimals as binary floating point) rounded to four places. Null and
    // an empty text are zero with *ok true; text that is no number gives *ok false.
    static Money fromVariant(const QVariant &v, bool *ok = nullptr);
    static Money fromDouble(double d, bool *ok = nullptr);

    constexpr std::int64_t units() const { return m_units; }
    constexpr bool isZero() const { return m_units == 0; }
    constexpr bool isNegative() const { return m_units < 0; }
    double toDouble() const { return double(m_units) / double(kScale); }

    // Exact decimal text for SQL, always four decimals ("-1234.5000"); toVariant() is the same
    // text as a bound value (both engines turn it into numeric(19,4) exactly).
    QString toSqlText() const;
    QVariant toVariant() const { return toSqlText(); }

    // "##,###.00": grouped thousands, two decimals rounded half away from zero, no leading zero
    // ("1,234.50", ".00", "-200.00", "-.50").
    QString format() const;
    // For edit boxes: no grouping, no trailing zeros beyond the point ("1234.5", "-200", "0").
    QString plainText() const;

    // Arithmetic; the caller keeps amounts within range (sums of bookings are far from it).
    constexpr Money operator-() const { return Money(-m_units); }
    constexpr Money operator+(Money o) const { return Money(m_units + o.m_units); }
    constexpr Money operator-(Money o) const { return Money(m_units - o.m_units); }
    constexpr Money operator*(std::int64_t n) const { return Money(m_units * n); }
    Money &operator+=(Money o) { m_units += o.m_units; return *this; }
    Money &operator-=(Money o) { m_units -= o.m_units; return *this; }

    constexpr bool operator==(const Money &) const = default;
    constexpr auto operator<=>(const Money &) const = default;

private:
    constexpr explicit Money(std::int64_t units) : m_units(units) {}
    std::int64_t m_units = 0;
};

Q_DECLARE_METATYPE(Money)
