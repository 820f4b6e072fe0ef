#include "core/drawing/DxfDocument.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace dxf {

// ---------------------------------------------------------------- encoding

// Texts of AC1021 (AutoCAD 2007) and later files are UTF-8; earlier files use the code page
// their header names in $DWGCODEPAGE, converted with the C library's iconv. A code page iconv
// does not know is read as Latin-1, which keeps every byte as it was.
class Codec
{
public:
    explicit Codec(const QString &name) : m_name(name)
    {
        if (m_name.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0) {
            m_utf8 = true;
            return;
        }
        const QByteArray n = m_name.toLatin1();
        m_toUtf8 = iconv_open("UTF-8", n.constData());
        m_fromUtf8 = iconv_open(n.constData(), "UTF-8");
        if (m_toUtf8 == iconv_t(-1) || m_fromUtf8 == iconv_t(-1)) {
            close();
            m_latin1 = true;
            m_name = QStringLiteral("ISO-8859-1");
        }
    }
    ~Codec() { close(); }
    Codec(const Codec &) = delete;
    Codec &operator=(const Codec &) = delete;

    QString name() const { return m_name; }
    bool isUtf8() const { return m_utf8; }

    QString decode(const QByteArray &bytes) const
    {
        if (m_utf8)
            return QString::fromUtf8(bytes);
        if (m_latin1 || isAscii(bytes))
            return QString::fromLatin1(bytes);
        QByteArray out;
        out.resize(bytes.size() * 4 + 8);
        char *in = const_cast<char *>(bytes.constData());
        size_t inLeft = size_t(bytes.size());
        char *o = out.data();
        size_t outLeft = size_t(out.size());
        iconv(m_toUtf8, nullptr, nullptr, nullptr, nullptr);
        while (inLeft > 0) {
            if (iconv(m_toUtf8, &in, &inLeft, &o, &outLeft) != size_t(-1))
                break;
            if (errno == E2BIG)
                break; // cannot happen with four bytes out per byte in
            // A byte the code page does not define: kept as the replacement character.
            const char repl[] = "\xEF\xBF\xBD";
            if (outLeft < 3)
                break;
            std::copy(repl, repl + 3, o);
            o += 3;
            outLeft -= 3;
            ++in;
            --inLeft;
        }
        out.resize(int(o - out.data()));
        return QString::fromUtf8(out);
    }

    // What the code page lacks becomes "\U+XXXX", which CAD programs read as that character.
    QByteArray encode(const QString &text) const
    {
        if (m_utf8)
            return text.toUtf8();
        if (m_latin1) {
            QByteArray out;
            for (const QChar ch : text) {
                if (ch.unicode() < 0x100)
                    out += char(ch.unicode());
                else
                    out += unicodeEscape(ch.unicode());
            }
            return out;
        }
        const QByteArray utf8 = text.toUtf8();
        if (isAscii(utf8))
            return utf8;
        QByteArray out;
        out.resize(utf8.size() * 2 + 16);
        char *in = const_cast<char *>(utf8.constData());
        size_t inLeft = size_t(utf8.size());
        char *o = out.data();
        size_t outLeft = size_t(out.size());
        iconv(m_fromUtf8, nullptr, nullptr, nullptr, nullptr);
        while (inLeft > 0) {
            if (outLeft < 32) {
                const qsizetype done = o - out.data();
                out.resize(out.size() * 2);
                o = out.data() + done;
                outLeft = size_t(out.size() - done);
            }
            if (iconv(m_fromUtf8, &in, &inLeft, &o, &outLeft) != size_t(-1))
                break;
            if (errno == E2BIG)
                continue;
            // The character at `in` has no byte form here: escape it.
            const int len = utf8Length(uchar(*in));
            const QString ch = QString::fromUtf8(in, qMin<qsizetype>(len, qsizetype(inLeft)));
            QByteArray esc;
            for (const QChar c : ch)
                esc += unicodeEscape(c.unicode());
            if (esc.isEmpty())
                esc = "?";
            if (outLeft < size_t(esc.size())) {
                const qsizetype done = o - out.data();
                out.resize(out.size() * 2 + esc.size());
                o = out.data() + done;
                outLeft = size_t(out.size() - done);
            }
            std::copy(esc.constData(), esc.constData() + esc.size(), o);
            o += esc.size();
            outLeft -= size_t(esc.size());
            const size_t skip = qMin(size_t(len), inLeft);
            in += skip;
            inLeft -= skip;
        }
        out.resize(int(o - out.data()));
        return out;
    }

    static QByteArray unicodeEscape(ushort u)
    {
        return "\\U+" + QByteArray::number(u, 16).toUpper().rightJustified(4, '0');
    }

private:
    static bool isAscii(const QByteArray &b)
    {
        for (const char c : b)
            if (uchar(c) >= 0x80)
                return false;
        return true;
    }
    static int utf8Length(uchar lead)
    {
        if (lead < 0x80)
            return 1;
        if ((lead & 0xE0) == 0xC0)
            return 2;
        if ((lead & 0xF0) == 0xE0)
            return 3;
        if ((lead & 0xF8) == 0xF0)
            return 4;
        return 1;
    }
    void close()
    {
        if (m_toUtf8 != iconv_t(-1))
            iconv_close(m_toUtf8);
        if (m_fromUtf8 != iconv_t(-1))
            iconv_close(m_fromUtf8);
        m_toUtf8 = m_fromUtf8 = iconv_t(-1);
    }

    QString m_name;
    bool m_utf8 = false;
    bool m_latin1 = false;
    iconv_t m_toUtf8 = iconv_t(-1);
    iconv_t m_fromUtf8 = iconv_t(-1);
};

namespace {
// The iconv name of a $DWGCODEPAGE value.
QString charsetOf(const QString &codePage)
{
    const QString cp = codePage.trimmed().toUpper();
    if (cp.isEmpty())
        return QStringLiteral("CP1252");
    static const struct { const char *page; const char *charset; } known[] = {
        {"ANSI_936", "GBK"},    {"ANSI_950", "BIG5"},   {"ANSI_932", "CP932"}, {"ANSI_949", "CP949"},
        {"ANSI_1361", "JOHAB"}, {"DOS936", "GBK"},      {"DOS932", "CP932"},   {"GB2312", "GBK"},
        {"BIG5", "BIG5"},       {"UTF8", "UTF-8"},      {"UTF-8", "UTF-8"},
    };
    for (const auto &k : known)
        if (cp == QLatin1String(k.page))
            return QLatin1String(k.charset);
    if (cp.startsWith(QLatin1String("ANSI_")))
        return QStringLiteral("CP") + cp.mid(5);
    if (cp.startsWith(QLatin1String("DOS")))
        return QStringLiteral("CP") + cp.mid(3);
    if (cp.startsWith(QLatin1String("ISO8859-")))
        return QStringLiteral("ISO-8859-") + cp.mid(8);
    return cp;
}

// "\U+XXXX" in a value read stands for one character.
QString decodeUnicodeEscapes(const QString &s)
{
    if (!s.contains(QLatin1String("\\U+"), Qt::CaseInsensitive))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'\\' && i + 6 < s.size() && (s[i + 1] == u'U' || s[i + 1] == u'u') && s[i + 2] == u'+') {
            bool ok = false;
            const uint code = s.mid(i + 3, 4).toUInt(&ok, 16);
            if (ok && s.mid(i + 3, 4).size() == 4) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        if (s[i] == u'\\' && i + 1 < s.size() && s[i + 1] == u'\\') { // an escaped backslash
            out += s[i];
            out += s[i + 1];
            ++i;
            continue;
        }
        out += s[i];
    }
    return out;
}

QByteArray trimmedLine(const QByteArray &b)
{
    return b.trimmed();
}

QByteArrayView eolBytes(quint8 eol)
{
    return eol == 2 ? QByteArrayView("\r\n") : eol == 1 ? QByteArrayView("\n") : QByteArrayView();
}

bool isFollower(QByteArrayView type)
{
    return type == "ATTRIB" || type == "VERTEX" || type == "SEQEND";
}

QByteArray codeLine(int code)
{
    return QByteArray::number(code).rightJustified(3, ' ');
}

// Numbers as a CAD program writes them: no exponent, no trailing zeros, at least one decimal.
QByteArray formatNumber(double v)
{
    if (std::abs(v) < 1e-12)
        v = 0;
    QByteArray s = QByteArray::number(v, 'f', 10);
    while (s.endsWith('0'))
        s.chop(1);
    if (s.endsWith('.'))
        s += '0';
    if (s == "-0.0")
        s = "0.0";
    return s;
}

bool isWide(char32_t ch)
{
    return (ch >= 0x1100 && ch <= 0x115F) || (ch >= 0x2E80 && ch <= 0xA4CF) || (ch >= 0xAC00 && ch <= 0xD7A3)
        || (ch >= 0xF900 && ch <= 0xFAFF) || (ch >= 0xFE30 && ch <= 0xFE4F) || (ch >= 0xFF00 && ch <= 0xFF60)
        || (ch >= 0xFFE0 && ch <= 0xFFE6) || (ch >= 0x20000 && ch <= 0x3FFFD);
}

// The shown characters of a text string, in character widths (a wide character is 1.25 of a
// narrow one's 0.8 height units, counted here in heights): format codes and braces skipped.
QStringList shownLines(const QString &text, bool mtext)
{
    if (!mtext)
        return {text};
    QStringList lines{QString()};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'{' || c == u'}')
            continue;
        if (c == u'\n') {
            lines.append(QString());
            continue;
        }
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar n = text[i + 1];
            if (n == u'P') {
                lines.append(QString());
                ++i;
            } else if (n == u'\\' || n == u'{' || n == u'}') {
                lines.last() += n;
                ++i;
            } else if (n == u'~') {
                lines.last() += u' ';
                ++i;
            } else if (QStringLiteral("LlOoKk").contains(n)) {
                ++i;
            } else if (n == u'S') { // stacked text up to ';'
                const qsizetype end = text.indexOf(u';', i);
                if (end < 0)
                    break;
                lines.last() += text.mid(i + 2, end - i - 2).remove(u'^').remove(u'/').remove(u'#');
                i = end;
            } else { // \f…; \C…; \H…; and the like run to their ';'
                const qsizetype end = text.indexOf(u';', i);
                if (end < 0)
                    break;
                i = end;
            }
            continue;
        }
        lines.last() += c;
    }
    return lines;
}

double lineWidth(const QString &line, double height)
{
    double w = 0;
    for (const char32_t ch : line.toUcs4())
        w += isWide(ch) ? height : 0.8 * height;
    return w;
}
} // namespace

QString decodeCarets(const QString &value)
{
    if (!value.contains(u'^'))
        return value;
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'^' && i + 1 < value.size()) {
            const ushort n = value[i + 1].unicode();
            if (n == u' ') {
                out += u'^';
                ++i;
                continue;
            }
            if (n >= 0x40 && n <= 0x5F) {
                out += QChar(char16_t(n - 0x40));
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString encodeCarets(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'^')
            out += QStringLiteral("^ ");
        else if (c.unicode() < 0x20)
            out += u'^', out += QChar(char16_t(c.unicode() + 0x40));
        else
            out += c;
    }
    return out;
}

// ---------------------------------------------------------------- entity

QString Entity::type() const
{
    return m_type;
}

int Entity::find(int code, int from) const
{
    for (int i = qMax(from, 1); i < m_mainCount; ++i) {
        if (m_pairs[size_t(i)].code == 101) // embedded object data of newer files: not the entity's own
            return -1;
        if (m_pairs[size_t(i)].code == code)
            return i;
    }
    return -1;
}

bool Entity::has(int code) const
{
    return find(code) >= 0;
}

QString Entity::value(int code) const
{
    const int i = find(code);
    if (i < 0)
        return {};
    return m_codec ? m_codec->decode(m_pairs[size_t(i)].value) : QString::fromLatin1(m_pairs[size_t(i)].value);
}

double Entity::number(int code, double fallback) const
{
    const int i = find(code);
    if (i < 0)
        return fallback;
    bool ok = false;
    const double v = trimmedLine(m_pairs[size_t(i)].value).toDouble(&ok);
    return ok ? v : fallback;
}

QString Entity::handle() const
{
    return value(5).trimmed();
}

QString Entity::layer() const
{
    return value(8);
}

bool Entity::inPaperSpace() const
{
    return m_paper;
}

bool Entity::hasText() const
{
    return m_type == QLatin1String("TEXT") || m_type == QLatin1String("MTEXT");
}

QString Entity::text() const
{
    if (!hasText())
        return {};
    QByteArray raw;
    if (type() == QLatin1String("MTEXT")) {
        for (int i = find(3); i >= 0; i = find(3, i + 1))
            raw += m_pairs[size_t(i)].value;
    }
    const int one = find(1);
    if (one >= 0)
        raw += m_pairs[size_t(one)].value;
    const QString decoded = m_codec ? m_codec->decode(raw) : QString::fromLatin1(raw);
    return decodeUnicodeEscapes(decodeCarets(decoded));
}

void Entity::setPair(int index, const QByteArray &value)
{
    m_pairs[size_t(index)].value = value;
}

void Entity::insertPair(int index, int code, const QByteArray &value)
{
    m_pairs.insert(m_pairs.begin() + index, Pair{code, codeLine(code), value, m_eol, m_eol});
    if (index <= m_mainCount)
        ++m_mainCount;
}

void Entity::setText(const QString &text)
{
    if (!hasText() || !m_codec)
        return;
    const QByteArray bytes = m_codec->encode(encodeCarets(text));
    if (type() != QLatin1String("MTEXT")) {
        const int one = find(1);
        if (one >= 0)
            setPair(one, bytes);
        else
            insertPair(m_mainCount, 1, bytes);
        return;
    }
    // Cut into pieces of at most 250 bytes, each ending on a whole character and escape.
    QList<QByteArray> pieces;
    QByteArray piece;
    for (qsizetype i = 0; i < bytes.size();) {
        qsizetype len = 1;
        const uchar c = uchar(bytes[i]);
        if (c == '^' && i + 1 < bytes.size())
            len = 2;
        else if (c == '\\' && i + 6 < bytes.size() && (bytes[i + 1] == 'U' || bytes[i + 1] == 'u') && bytes[i + 2] == '+')
            len = 7;
        else if (m_codec->isUtf8() && c >= 0x80)
            len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        else if (!m_codec->isUtf8() && c >= 0x81 && m_codec->name() != QLatin1String("ISO-8859-1")
                 && !m_codec->name().startsWith(QLatin1String("CP125")))
            len = 2; // the lead byte of a double-byte code page
        len = qMin(len, bytes.size() - i);
        if (piece.size() + len > 250) {
            pieces.append(piece);
            piece.clear();
        }
        piece.append(bytes.constData() + i, len);
        i += len;
    }
    pieces.append(piece);

    // The old pieces go; the new ones stand where the first of them stood.
    int at = -1;
    for (int i = 1; i < m_mainCount;) {
        const int code = m_pairs[size_t(i)].code;
        if (code == 101)
            break;
        if (code == 1 || code == 3) {
            if (at < 0)
                at = i;
            m_pairs.erase(m_pairs.begin() + i);
            --m_mainCount;
            continue;
        }
        ++i;
    }
    if (at < 0) {
        at = find(101);
        if (at < 0)
            at = m_mainCount;
    }
    for (qsizetype p = 0; p < pieces.size(); ++p)
        insertPair(at + int(p), p + 1 < pieces.size() ? 3 : 1, pieces[p]);
}

int Entity::color() const
{
    const int i = find(62);
    if (i < 0)
        return 256;
    bool ok = false;
    const int v = trimmedLine(m_pairs[size_t(i)].value).toInt(&ok);
    return ok ? v : 256;
}

void Entity::setColor(int aci)
{
    const QByteArray v = QByteArray::number(aci).rightJustified(6, ' ');
    const int i = find(62);
    if (i >= 0) {
        setPair(i, v);
        return;
    }
    // Beside the layer, where the common entity groups stand.
    const int layerAt = find(8);
    insertPair(layerAt >= 0 ? layerAt + 1 : 1, 62, v);
}

Point Entity::insertionPoint() const
{
    return {number(10), number(20), number(30)};
}

Point Entity::lowerLeft() const
{
    const QString t = type();
    const double h = height();
    if (t == QLatin1String("TEXT")) {
        const int ha = int(number(72)), va = int(number(73));
        const bool second = (ha != 0 || va != 0) && has(11);
        const Point anchor = second ? Point{number(11), number(21), number(31)} : insertionPoint();
        const double w = lineWidth(text(), h) * number(41, 1.0);
        double dx = 0, dy = 0; // the box's lower-left corner from the anchor, before turning
        switch (ha) {
        case 1: case 4: dx = -w / 2; break; // centre, middle
        case 2: dx = -w; break;             // right
        default: break;                     // left, aligned, fit: the box starts at the anchor
        }
        if (ha == 4)
            dy = -h / 2;
        switch (va) {
        case 2: dy = -h / 2; break;
        case 3: dy = -h; break;
        default: break;
        }
        const double a = number(50) * M_PI / 180.0;
        const double cs = std::cos(a), sn = std::sin(a);
        double minX = 1e300, minY = 1e300;
        for (const auto &[cx, cy] : {std::pair{dx, dy}, {dx + w, dy}, {dx, dy + h}, {dx + w, dy + h}}) {
            minX = qMin(minX, anchor.x + cx * cs - cy * sn);
            minY = qMin(minY, anchor.y + cx * sn + cy * cs);
        }
        return {minX, minY, anchor.z};
    }
    if (t == QLatin1String("MTEXT")) {
        const Point at = insertionPoint();
        const QStringList lines = shownLines(text(), true);
        double w = number(41);
        if (w <= 0) {
            for (const QString &l : lines)
                w = qMax(w, lineWidth(l, h));
        }
        double boxH = number(43);
        if (boxH <= 0)
            boxH = h + (lines.size() - 1) * h * 1.667 * number(44, 1.0);
        const int attach = qBound(1, int(number(71, 1)), 9);
        const int col = (attach - 1) % 3, row = (attach - 1) / 3;
        const double dx = col == 0 ? 0 : col == 1 ? -w / 2 : -w;
        const double dy = row == 0 ? -boxH : row == 1 ? -boxH / 2 : 0;
        double a = number(50);
        if (!has(50) && has(11)) // direction vector instead of an angle
            a = std::atan2(number(21), number(11));
        const double cs = std::cos(a), sn = std::sin(a);
        double minX = 1e300, minY = 1e300;
        for (const auto &[cx, cy] : {std::pair{dx, dy}, {dx + w, dy}, {dx, dy + boxH}, {dx + w, dy + boxH}}) {
            minX = qMin(minX, at.x + cx * cs - cy * sn);
            minY = qMin(minY, at.y + cx * sn + cy * cs);
        }
        return {minX, minY, at.z};
    }
    return insertionPoint();
}

// ---------------------------------------------------------------- document

Document::Document() : m_codec(std::make_shared<Codec>(QStringLiteral("UTF-8"))) {}
Document::~Document() = default;
Document::Document(const Document &) = default;
Document &Document::operator=(const Document &) = default;
Document::Document(Document &&) noexcept = default;
Document &Document::operator=(Document &&) noexcept = default;

QString Document::encoding() const
{
    return m_codec->name();
}

bool Document::load(const QString &path, QString *reason)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (reason)
            *reason = QStringLiteral("（文件不能读取：%1）").arg(f.errorString());
        return false;
    }
    return loadBytes(f.readAll(), reason);
}

bool Document::loadBytes(const QByteArray &bytes, QString *reason)
{
    auto fail = [&](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (bytes.startsWith("AutoCAD Binary DXF"))
        return fail(QStringLiteral("（二进制 DXF 文件不能读取，请另存为 ASCII DXF）"));
    if (bytes.startsWith("AC10") || bytes.startsWith("AC1.") || bytes.startsWith("AC2."))
        return fail(QStringLiteral("（DWG 文件不能读取，请另存为 AutoCAD 2000 或更高版本的 ASCII DXF）"));

    // First the lines, as positions in the bytes: a pair is a code line and a value line.
    struct Raw
    {
        int code;
        qsizetype codeAt, valueAt;
        int codeLen, valueLen;
        quint8 codeEol, valueEol;
    };
    std::vector<Raw> raws;
    raws.reserve(size_t(bytes.size() / 10));
    const char *data = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype pos = 0;
    auto nextLine = [&](qsizetype *at, int *len, quint8 *eol) {
        if (pos >= n)
            return false;
        const char *nl = static_cast<const char *>(memchr(data + pos, '\n', size_t(n - pos)));
        const qsizetype end = nl ? nl - data : n;
        qsizetype contentEnd = end;
        if (nl && end > pos && data[end - 1] == '\r')
            --contentEnd;
        *at = pos;
        *len = int(contentEnd - pos);
        *eol = !nl ? 0 : contentEnd < end ? 2 : 1;
        pos = nl ? end + 1 : n;
        return true;
    };
    QByteArray trailer;
    Raw r{};
    while (nextLine(&r.codeAt, &r.codeLen, &r.codeEol)) {
        const qsizetype lineEnd = pos;
        if (!nextLine(&r.valueAt, &r.valueLen, &r.valueEol)) {
            if (QByteArrayView(data + r.codeAt, r.codeLen).trimmed().isEmpty()) { // blank lines after the end stay
                trailer = QByteArray(data + r.codeAt, lineEnd - r.codeAt);
                break;
            }
            return fail(QStringLiteral("（文件不完整：最后一个组码没有值）"));
        }
        // The group code: an integer, perhaps padded with blanks.
        int code = 0, digits = 0;
        bool negative = false, bad = false;
        for (const char c : QByteArrayView(data + r.codeAt, r.codeLen)) {
            if (c >= '0' && c <= '9') {
                code = code * 10 + (c - '0');
                if (++digits > 6)
                    bad = true;
            } else if (c == '-' && digits == 0 && !negative) {
                negative = true;
            } else if (c != ' ' && c != '\t') {
                bad = true;
            }
        }
        if (bad || digits == 0)
            return fail(QStringLiteral("（不是 ASCII DXF 文件）"));
        r.code = negative ? -code : code;
        raws.push_back(r);
    }
    if (raws.empty() || raws.front().code != 0)
        return fail(QStringLiteral("（不是 ASCII DXF 文件）"));
    auto valueOf = [&](const Raw &p) { return QByteArrayView(data + p.valueAt, p.valueLen).trimmed(); };

    // The header's version, code page and handle seed, and where ENTITIES starts and ends.
    QString version, codePage;
    int handSeed = -1;
    const size_t total = raws.size();
    size_t entitiesStart = total, entitiesEnd = total;
    for (size_t i = 0; i + 1 < total; ++i) {
        const Raw &p = raws[i];
        if (p.code == 9) {
            const QByteArrayView name = valueOf(p);
            if (name == "$ACADVER" && raws[i + 1].code == 1)
                version = QString::fromLatin1(valueOf(raws[i + 1]));
            else if (name == "$DWGCODEPAGE" && raws[i + 1].code == 3)
                codePage = QString::fromLatin1(valueOf(raws[i + 1]));
            else if (name == "$HANDSEED" && raws[i + 1].code == 5)
                handSeed = int(i + 1);
        } else if (p.code == 0 && valueOf(p) == "SECTION" && raws[i + 1].code == 2 && valueOf(raws[i + 1]) == "ENTITIES") {
            entitiesStart = i + 2;
            break;
        }
    }
    if (version.isEmpty())
        return fail(QStringLiteral("（文件没有版本信息，只能读取 AutoCAD 2000 或更高版本的 ASCII DXF）"));
    if (!version.startsWith(QLatin1String("AC")) || version.mid(2).toInt() < 1015)
        return fail(QStringLiteral("（版本 %1 太旧，只能读取 AutoCAD 2000 或更高版本的 ASCII DXF）").arg(version));
    if (entitiesStart >= total)
        return fail(QStringLiteral("（文件没有 ENTITIES 段）"));
    for (size_t j = entitiesStart; j < total; ++j) {
        if (raws[j].code == 0 && (valueOf(raws[j]) == "ENDSEC" || valueOf(raws[j]) == "EOF")) {
            entitiesEnd = j;
            break;
        }
    }
    if (entitiesEnd >= total)
        return fail(QStringLiteral("（文件不完整：ENTITIES 段没有结束）"));

    Document doc;
    doc.m_bytes = bytes;
    data = doc.m_bytes.constData(); // the pairs point into the document's own copy
    auto pairOf = [&](const Raw &p) {
        return Pair{p.code, QByteArray::fromRawData(data + p.codeAt, p.codeLen),
                    QByteArray::fromRawData(data + p.valueAt, p.valueLen), p.codeEol, p.valueEol};
    };
    doc.m_version = version;
    doc.m_codePage = codePage;
    const bool utf8 = version.mid(2).toInt() >= 1021;
    doc.m_codec = std::make_shared<Codec>(utf8 ? QStringLiteral("UTF-8") : charsetOf(codePage));
    const quint8 eol = raws.front().codeEol ? raws.front().codeEol : quint8(1);

    doc.m_head.reserve(entitiesStart);
    for (size_t i = 0; i < entitiesStart; ++i)
        doc.m_head.push_back(pairOf(raws[i]));
    doc.m_handSeedPair = handSeed;
    // Entities: each "0" pair starts one; followers join the entity before them.
    doc.m_entities.reserve((entitiesEnd - entitiesStart) / 8 + 1);
    for (size_t j = entitiesStart; j < entitiesEnd;) {
        size_t end = j + 1;
        while (end < entitiesEnd && raws[end].code != 0)
            ++end;
        const QByteArrayView type = valueOf(raws[j]);
        if (isFollower(type) && !doc.m_entities.empty()) {
            Entity &owner = doc.m_entities.back();
            for (size_t k = j; k < end; ++k)
                owner.m_pairs.push_back(pairOf(raws[k]));
        } else {
            Entity &e = doc.m_entities.emplace_back();
            e.m_type = QString::fromLatin1(type);
            e.m_pairs.reserve(end - j);
            for (size_t k = j; k < end; ++k) {
                e.m_pairs.push_back(pairOf(raws[k]));
                if (raws[k].code == 67 && valueOf(raws[k]) == "1")
                    e.m_paper = true;
            }
            e.m_mainCount = int(e.m_pairs.size());
            e.m_eol = eol;
            e.m_codec = doc.m_codec;
            if (!e.m_paper)
                doc.m_model.push_back(int(doc.m_entities.size()) - 1);
        }
        j = end;
    }
    for (size_t i = entitiesEnd; i < total; ++i)
        doc.m_tail.push_back(pairOf(raws[i]));
    doc.m_trailer = trailer;

    if (handSeed < 0) {
        // No seed: past the largest handle in the file.
        quint64 largest = 0;
        for (const Raw &p : raws) {
            if (p.code == 5 || p.code == 105) {
                bool ok = false;
                const quint64 h = valueOf(p).toULongLong(&ok, 16);
                if (ok)
                    largest = qMax(largest, h);
            }
        }
        doc.m_handSeedFallback = largest + 1;
    }
    *this = std::move(doc);
    return true;
}

QByteArray Document::toBytes() const
{
    QByteArray out;
    out.reserve(m_bytes.size() + m_bytes.size() / 4 + 4096); // room for added texts
    auto put = [&out](const Pair &p) {
        out += p.codeLine;
        out += eolBytes(p.codeEol);
        out += p.value;
        out += eolBytes(p.eol);
    };
    for (const Pair &p : m_head)
        put(p);
    for (const Entity &e : m_entities)
        if (!e.m_deleted)
            for (const Pair &p : e.m_pairs)
                put(p);
    for (const Pair &p : m_tail)
        put(p);
    out += m_trailer;
    return out;
}

bool Document::save(const QString &path, QString *reason) const
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(toBytes()) < 0 || !f.commit()) {
        if (reason)
            *reason = QStringLiteral("（文件不能写入：%1）").arg(f.errorString());
        return false;
    }
    return true;
}

QString Document::headerValue(const QString &name) const
{
    const QByteArray n = name.toLatin1();
    for (size_t i = 0; i + 1 < m_head.size(); ++i)
        if (m_head[i].code == 9 && m_head[i].value.trimmed() == n)
            return m_codec->decode(m_head[i + 1].value).trimmed();
    return {};
}

void Document::remove(int index)
{
    if (index < 0 || index >= count())
        return;
    m_entities[size_t(m_model[size_t(index)])].m_deleted = true;
    m_model.erase(m_model.begin() + index);
}

int Document::removeIf(const std::function<bool(const Entity &)> &test)
{
    int removed = 0;
    std::vector<int> kept;
    kept.reserve(m_model.size());
    for (const int i : m_model) {
        if (test(m_entities[size_t(i)])) {
            m_entities[size_t(i)].m_deleted = true;
            ++removed;
        } else {
            kept.push_back(i);
        }
    }
    m_model.swap(kept);
    return removed;
}

QByteArray Document::encodeValue(const QString &text) const
{
    return m_codec->encode(text);
}

QString Document::nextHandle()
{
    quint64 seed = m_handSeedFallback;
    if (m_handSeedPair >= 0) {
        bool ok = false;
        seed = m_head[size_t(m_handSeedPair)].value.trimmed().toULongLong(&ok, 16);
        if (!ok || seed == 0)
            seed = 1;
        m_head[size_t(m_handSeedPair)].value = QByteArray::number(seed + 1, 16).toUpper();
    } else {
        ++m_handSeedFallback;
    }
    return QString::number(seed, 16).toUpper();
}

int Document::addMText(const Point &at, double height, double width, const QString &text, const Entity &like,
                       int color)
{
    Entity e;
    e.m_type = QStringLiteral("MTEXT");
    e.m_codec = m_codec;
    e.m_eol = like.m_eol;
    e.m_pairs.reserve(20);
    auto add = [&e](int code, const QByteArray &value) {
        e.m_pairs.push_back(Pair{code, codeLine(code), value, e.m_eol, e.m_eol});
    };
    add(0, "MTEXT");
    add(5, nextHandle().toLatin1());
    const int owner = like.find(330);
    if (owner >= 0)
        add(330, like.m_pairs[size_t(owner)].value);
    add(100, "AcDbEntity");
    const int layer = like.find(8);
    add(8, layer >= 0 ? like.m_pairs[size_t(layer)].value : QByteArray("0"));
    if (color != 256)
        add(62, QByteArray::number(color).rightJustified(6, ' '));
    add(100, "AcDbMText");
    add(10, formatNumber(at.x));
    add(20, formatNumber(at.y));
    add(30, formatNumber(at.z));
    add(40, formatNumber(height));
    add(41, formatNumber(width));
    add(71, QByteArray::number(1).rightJustified(6, ' '));
    add(1, QByteArray());
    const int style = like.find(7);
    if (style >= 0)
        add(7, like.m_pairs[size_t(style)].value);
    e.m_mainCount = int(e.m_pairs.size());
    e.setText(text);
    m_model.push_back(int(m_entities.size()));
    m_entities.push_back(std::move(e));
    return count() - 1;
}

} // namespace dxf
