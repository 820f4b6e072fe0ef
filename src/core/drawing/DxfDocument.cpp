/*
 * Reads an ASCII DXF drawing into an index of its groups over the file's own bytes, lets entities'
 * texts and colours change and MTEXT entities be added, and writes the drawing back with every
 * untouched group byte for byte. loadBytes cuts the bytes into Slots (positions of a code line and
 * a value line), finds the header values and the ENTITIES section, and gathers each entity's slots
 * into a Record; the model-space records are listed in m_model, which Entity indices follow. An
 * edit never moves the original bytes: new values are appended to m_store, rewritten group lists
 * to m_edited (a Record's first index then counts on past m_tailEnd), and a removed record is only
 * flagged. toBytes writes the head, the live records in order, the tail and the trailer; the
 * Codec, chosen from the version and $DWGCODEPAGE, turns text values between file bytes and
 * QString.
 */
#include "core/drawing/DxfDocument.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <optional>

namespace dxf {

// ---------------------------------------------------------------- encoding

// Texts of AC1021 (AutoCAD 2007) and later files are UTF-8; earlier files use the code page
// their header names in $DWGCODEPAGE, converted with the C library's iconv. A code page iconv
// does not know is read as Latin-1, which keeps every byte as it was.
class Codec
{
public:
    // UTF-8 needs no iconv descriptors; any other name opens one descriptor for each direction,
    // and both are kept for the Codec's life and reset before each conversion.
    explicit Codec(const QString &name) : m_name(name)
    {
        if (m_name.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0) {
            m_utf8 = true;
            return;
        }
        const QByteArray n = m_name.toLatin1();
        m_toUtf8 = iconv_open("UTF-8", n.constData());
        m_fromUtf8 = iconv_open(n.constData(), "UTF-8");
        // When either direction cannot be opened, both are closed, so a Latin-1 Codec never holds
        // a descriptor; the name becomes "ISO-8859-1", which mtextPieces compares against.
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
        // Pure ASCII bytes read the same in every code page iconv is given here, so they skip
        // iconv and its buffer.
        if (m_latin1 || isAscii(bytes))
            return QString::fromLatin1(bytes);
        QByteArray out;
        // One input byte yields at most four UTF-8 bytes, and the room kept for each replacement
        // (three bytes for a one-byte skip) stays under that, so the buffer never runs short.
        out.resize(bytes.size() * 4 + 8);
        char *in = const_cast<char *>(bytes.constData());
        size_t inLeft = size_t(bytes.size());
        char *o = out.data();
        size_t outLeft = size_t(out.size());
        // Resets the shared descriptor's shift state, so one call's leftover state cannot change
        // how the next text is read.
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
            // Only the byte iconv stopped at is skipped; the loop then converts the rest, so one
            // bad byte costs one replacement character, not the rest of the text.
            ++in;
            --inLeft;
        }
        // The buffer was sized for the worst case; it is cut back to the bytes actually written
        // before they are read as UTF-8.
        out.resize(int(o - out.data()));
        return QString::fromUtf8(out);
    }

    // What the code page lacks becomes "\U+XXXX", which CAD programs read as that character.
    QByteArray encode(const QString &text) const
    {
        if (m_utf8)
            return text.toUtf8();
        // Each character below U+0100 is written as its one byte; any other becomes an escape, so
        // "é中" gives the byte 0xE9 followed by "\U+4E2D".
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
        // ASCII text is the same bytes in the code pages used here, so the UTF-8 form is returned
        // as it is.
        if (isAscii(utf8))
            return utf8;
        QByteArray out;
        // Twice the UTF-8 size is a first guess only; the loop doubles the buffer whenever fewer
        // than 32 bytes are left, before each iconv call.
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
            // Output full: the loop goes round, and the check at its top doubles the buffer before
            // iconv resumes at the same input byte.
            if (errno == E2BIG)
                continue;
            // The character at `in` has no byte form here: escape it.
            const int len = utf8Length(uchar(*in));
            // Capped at the bytes left, so a cut sequence at the end is not read past; a four-byte
            // character gives two UTF-16 units and so two escapes.
            const QString ch = QString::fromUtf8(in, qMin<qsizetype>(len, qsizetype(inLeft)));
            QByteArray esc;
            for (const QChar c : ch)
                esc += unicodeEscape(c.unicode());
            // A sequence that decodes to nothing is still marked with "?", so the skipped bytes
            // never vanish without a trace.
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
            // Past the unmapped character only (at most the bytes left), so iconv goes on with the
            // next character.
            const size_t skip = qMin(size_t(len), inLeft);
            in += skip;
            inLeft -= skip;
        }
        out.resize(int(o - out.data()));
        return out;
    }

    static QByteArray unicodeEscape(ushort u)
    {
        // Four capital hex digits, zero-padded: 0xE9 gives "\U+00E9", 0x4E2D gives "\U+4E2D".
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
    // Leading bits 110, 1110 and 11110 give 2, 3 and 4 bytes; a continuation byte or any other
    // byte counts as 1, so the escape loop always moves forward.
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
    // Leaves both descriptors marked closed, so a second call (from the destructor after a failed
    // constructor) closes nothing twice.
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
    // An empty or missing $DWGCODEPAGE is read as CP1252; the page is compared upper-cased and
    // trimmed, so " ansi_936 " matches its entry.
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
    // The general forms: "ANSI_1251" becomes "CP1251", "DOS850" becomes "CP850", "ISO8859-2"
    // becomes "ISO-8859-2".
    if (cp.startsWith(QLatin1String("ANSI_")))
        return QStringLiteral("CP") + cp.mid(5);
    if (cp.startsWith(QLatin1String("DOS")))
        return QStringLiteral("CP") + cp.mid(3);
    if (cp.startsWith(QLatin1String("ISO8859-")))
        return QStringLiteral("ISO-8859-") + cp.mid(8);
    // Any other name goes to iconv as it stands; if iconv does not know it, the Codec falls back
    // to Latin-1.
    return cp;
}

// "\U+XXXX" in a value read stands for one character.
QString decodeUnicodeEscapes(const QString &s)
{
    const auto escapeAt = [&s](qsizetype i) {
        return i + 2 < s.size() && (s[i + 1] == u'U' || s[i + 1] == u'u') && s[i + 2] == u'+';
    };
    // Most values hold no escape: they are returned without a copy.
    qsizetype first = s.indexOf(u'\\');
    while (first >= 0 && !escapeAt(first))
        first = s.indexOf(u'\\', first + 1);
    if (first < 0)
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // "\U+" with four characters after it: "A\U+4E2Db" reads as 'A', U+4E2D, 'b'; four
        // characters that are not hex leave the text as it is.
        if (s[i] == u'\\' && i + 6 < s.size() && (s[i + 1] == u'U' || s[i + 1] == u'u') && s[i + 2] == u'+') {
            bool ok = false;
            const uint code = s.mid(i + 3, 4).toUInt(&ok, 16);
            if (ok && s.mid(i + 3, 4).size() == 4) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        // A doubled backslash is copied as one pair and stepped over, so in "\\U+0041" the U is
        // not taken as the start of an escape.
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

// The end of line kept for each line read: 2 for CR LF, 1 for LF, 0 for the last line without one.
QByteArrayView eolBytes(quint8 eol)
{
    return eol == 2 ? QByteArrayView("\r\n") : eol == 1 ? QByteArrayView("\n") : QByteArrayView();
}

// These entity types belong to the entity before them (its attributes or polyline vertices) and
// are kept in that entity's record.
bool isFollower(QByteArrayView type)
{
    return type == "ATTRIB" || type == "VERTEX" || type == "SEQEND";
}

// A group code's line as written by CAD programs: right-aligned in three columns.
void appendCodeLine(QByteArray &out, int code)
{
    // "0" is written "  0", "10" is written " 10", "1001" stays "1001": at least three columns,
    // never cut.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, code).ptr;
    const qsizetype len = end - digits;
    if (len < 3)
        out.append(3 - len, ' ');
    out.append(digits, len);
}

QByteArray codeLine(int code)
{
    QByteArray line;
    appendCodeLine(line, code);
    return line;
}

// An integer value as CAD programs write it: right-aligned in six columns.
QByteArray sixColumns(int v)
{
    char digits[16];
    const qsizetype len = std::to_chars(digits, digits + sizeof digits, v).ptr - digits;
    // 7 gives "     7"; a number of more than six characters keeps all of them.
    QByteArray out(qMax<qsizetype>(6, len), ' ');
    std::copy(digits, digits + len, out.data() + out.size() - len);
    return out;
}

// A handle: hexadecimal, in capitals.
QByteArray hexHandle(quint64 v)
{
    char digits[24];
    char *end = std::to_chars(digits, digits + sizeof digits, v, 16).ptr;
    // to_chars gives lower-case hex digits; they are raised, so 255 gives "FF".
    std::transform(digits, end, digits, [](char c) { return c >= 'a' ? char(c - 'a' + 'A') : c; });
    return QByteArray(digits, end - digits);
}

// Whole numbers, the usual coordinates and sizes of a plan, spelt as formatNumber spells them
// (the digits and ".0") without its general formatting, into the buffer given; a null view for
// any other number.
QByteArrayView wholeNumber(double v, char (&buffer)[24])
{
    // A value within 1e-12 of zero is written as zero, as formatNumber does.
    if (std::abs(v) < 1e-12)
        v = 0;
    // A fraction, or a value from 1e15 up, gets the null view and so goes through formatNumber;
    // 12.0 gives "12.0", -3.0 gives "-3.0".
    if (v != std::trunc(v) || std::abs(v) >= 1e15)
        return {};
    char *end = std::to_chars(buffer, buffer + sizeof buffer - 2, qint64(v)).ptr;
    *end++ = '.';
    *end++ = '0';
    return QByteArrayView(buffer, end - buffer);
}

// Numbers as a CAD program writes them: no exponent, no trailing zeros, at least one decimal.
QByteArray formatNumber(double v)
{
    // The same near-zero rule; with ten fixed decimals, -1e-11 prints "-0.0000000000", is cut to
    // "-0.0" and then made "0.0".
    if (std::abs(v) < 1e-12)
        v = 0;
    // Ten decimals, then trailing zeros cut: 0.5 gives "0.5", 3 gives "3.0", 1.25 gives "1.25".
    QByteArray s = QByteArray::number(v, 'f', 10);
    while (s.endsWith('0'))
        s.chop(1);
    if (s.endsWith('.'))
        s += '0';
    if (s == "-0.0")
        s = "0.0";
    return s;
}

// Characters in these code-point ranges are counted as one full height wide by lineWidth; all
// others as 0.8 of a height.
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
    // A TEXT entity's string is one line and its characters are taken as they stand; only MTEXT
    // strings are read for format codes.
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
        // A backslash followed by a character is a format code; a backslash at the very end is
        // kept as a shown character.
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

// "A中" at height 10 gives 8 + 10 = 18.
double lineWidth(const QString &line, double height)
{
    double w = 0;
    for (const char32_t ch : line.toUcs4())
        w += isWide(ch) ? height : 0.8 * height;
    return w;
}
QString tooLargeReason()
{
    // The limit in whole megabytes, for the message.
    return QStringLiteral("（文件大于 %1 MB，不是展位布置图）").arg(Document::kMaxFileSize >> 20);
}
} // namespace

// "^ " stands for '^' itself, and '^' followed by a character from '@' to '_' for a control
// character: "^J" is 0x4A - 0x40 = newline; any other '^' is kept.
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

// The reverse of decodeCarets: '^' becomes "^ " and a control character becomes '^' plus it raised
// by 0x40, so a newline becomes "^J".
QString encodeCarets(const QString &text)
{
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c == u'^' || c.unicode() < 0x20; }))
        return text;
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

// An MTEXT's text in the file's bytes, cut into pieces of at most 250 bytes (the group-3 pieces
// and the last group 1), each ending on a whole character and escape.
namespace {
// A 600-byte text gives pieces of 250, 250 and 100 bytes; all but the last are written as group 3,
// the last as group 1.
QList<QByteArray> mtextPieces(const QByteArray &bytes, const Codec &codec)
{
    constexpr qsizetype kPiece = 250;
    if (bytes.size() <= kPiece) // the common stand or legend text: one group 1
        return {bytes};
    // Code pages other than UTF-8, Latin-1 and the CP125x pages are taken as double-byte, where a
    // byte from 0x81 up leads a two-byte character.
    const bool doubleByte = !codec.isUtf8() && codec.name() != QLatin1String("ISO-8859-1")
        && !codec.name().startsWith(QLatin1String("CP125"));
    QList<QByteArray> pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size();) {
        qsizetype len = 1;
        const uchar c = uchar(bytes[i]);
        // The unit that must not be cut: a caret and the character it escapes, a seven-byte
        // "\U+XXXX", a UTF-8 sequence or a double-byte character.
        if (c == '^' && i + 1 < bytes.size())
            len = 2;
        else if (c == '\\' && i + 6 < bytes.size() && (bytes[i + 1] == 'U' || bytes[i + 1] == 'u') && bytes[i + 2] == '+')
            len = 7;
        else if (codec.isUtf8() && c >= 0x80)
            len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        else if (doubleByte && c >= 0x81)
            len = 2; // the lead byte of a double-byte code page
        len = qMin(len, bytes.size() - i);
        // A unit that would pass 250 bytes starts the next piece, so no piece ends inside a unit;
        // a piece can be shorter than 250.
        if (i - start + len > kPiece) {
            pieces.append(bytes.mid(start, i - start));
            start = i;
        }
        i += len;
    }
    pieces.append(bytes.mid(start));
    return pieces;
}
} // namespace

// The index counts the record's groups from its "0" group; followers come after the main groups.
QByteArrayView Entity::valueAt(int index) const
{
    const Document::Record &r = m_doc->m_records[size_t(m_record)];
    return m_doc->valueOf(m_doc->groupsOf(r)[index]);
}

QString Entity::decoded(QByteArrayView bytes) const
{
    return m_doc->m_codec->decode(QByteArray::fromRawData(bytes.data(), bytes.size()));
}

QString Entity::type() const
{
    return QString::fromLatin1(valueAt(0).trimmed());
}

// Starts at 1 at the earliest, past the "0" group holding the type, and looks only at the main
// groups, so a follower's groups are never found.
int Entity::find(int code, int from) const
{
    const Document::Record &r = m_doc->m_records[size_t(m_record)];
    const Document::Slot *groups = m_doc->groupsOf(r);
    for (int i = qMax(from, 1); i < int(r.mainCount); ++i) {
        if (groups[i].code == 101) // embedded object data of newer files: not the entity's own
            return -1;
        if (groups[i].code == code)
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
    return i < 0 ? QString() : decoded(valueAt(i));
}

double Entity::number(int code, double fallback) const
{
    const int i = find(code);
    if (i < 0)
        return fallback;
    bool ok = false;
    const double v = valueAt(i).trimmed().toDouble(&ok);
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
    return m_doc->m_records[size_t(m_record)].paper;
}

// Kind is set when loading or adding: 1 for TEXT, 2 for MTEXT, 0 for everything else.
bool Entity::hasText() const
{
    return m_doc->m_records[size_t(m_record)].kind != 0;
}

// An MTEXT's group-3 pieces in file order, then its group 1; the file's bytes are joined before
// decoding, so a character split across pieces is read whole.
QString Entity::text() const
{
    if (!hasText())
        return {};
    const int one = find(1);
    int piece = m_doc->m_records[size_t(m_record)].kind == 2 ? find(3) : -1; // MTEXT's pieces
    QByteArray raw;
    // The common case, one group: a view of the stored bytes is read without a copy.
    if (piece < 0 && one >= 0) { // one group, read where it stands
        const QByteArrayView v = valueAt(one);
        raw = QByteArray::fromRawData(v.data(), v.size());
    } else {
        for (; piece >= 0; piece = find(3, piece + 1))
            raw += valueAt(piece);
        if (one >= 0)
            raw += valueAt(one);
    }
    // Decoded in the reverse order of setText's encoding: code page first, then carets, then "\U+"
    // escapes.
    return decodeUnicodeEscapes(decodeCarets(m_doc->m_codec->decode(raw)));
}

std::vector<Pair> Entity::pairs() const
{
    const Document::Record &r = m_doc->m_records[size_t(m_record)];
    std::vector<Pair> out;
    out.reserve(r.count);
    for (quint32 i = 0; i < r.count; ++i) {
        const Document::Slot &s = m_doc->groupsOf(r)[i];
        out.push_back(Pair{s.code, m_doc->codeLineOf(s), m_doc->valueOf(s).toByteArray(), quint8(s.codeEol), quint8(s.eol)});
    }
    return out;
}

// Writes a TEXT's group 1, or an MTEXT's group 3 pieces and group 1; other entities are left
// unchanged. The new bytes go to m_store; the original bytes are never touched.
void Entity::setText(const QString &text)
{
    if (!hasText())
        return;
    Document &doc = *m_doc;
    const Codec &codec = *doc.m_codec;
    // Carets are escaped before the code page conversion, so a '^' added by encoding is never
    // escaped again.
    const QByteArray bytes = codec.encode(encodeCarets(text));
    const Document::Record &r = doc.m_records[size_t(m_record)];
    if (r.kind != 2) { // TEXT: one group 1
        const int one = find(1);
        // A TEXT that has a group 1 only has its value replaced; the record's groups keep their
        // places.
        if (one >= 0) {
            doc.setValue(doc.groupsOf(r)[one], bytes);
            return;
        }
        const Document::Slot *old = doc.groupsOf(r);
        std::vector<Document::Slot> groups(old, old + r.count);
        // A TEXT without group 1 gets one after its main groups and before any followers, and the
        // record is rewritten into m_edited.
        groups.insert(groups.begin() + r.mainCount, doc.newSlot(1, bytes, quint8(r.eol)));
        doc.rewrite(m_record, groups, int(r.mainCount) + 1);
        return;
    }
    const QList<QByteArray> pieces = mtextPieces(bytes, codec);
    if (pieces.size() == 1) {
        // A text of one group 1 that stays one group 1 (a stand's label): the new group takes the
        // old one's place, and the entity's other groups stay where they are.
        int only = -1;
        bool single = true;
        const Document::Slot *own = doc.groupsOf(r);
        // Counts the MTEXT's own 1 and 3 groups up to its first embedded object (101); `single`
        // turns false at the second one.
        for (int i = 1; i < int(r.mainCount) && own[i].code != 101; ++i) {
            if (own[i].code == 1 || own[i].code == 3) {
                single = only < 0;
                if (!single)
                    break;
                only = i;
            }
        }
        // Exactly one text group, and it is group 1: the slot is replaced in place with no rewrite
        // of the record.
        if (single && only >= 0 && own[only].code == 1) {
            const Document::Slot replaced = doc.newSlot(1, pieces.first(), quint8(r.eol));
            doc.groupsOf(r)[only] = replaced;
            return;
        }
    }

    // The old pieces go; the new ones stand where the first of them stood. One pass: a text of
    // many pieces is not shifted once per piece.
    std::vector<Document::Slot> groups;
    groups.reserve(r.count + size_t(pieces.size()));
    // mainCount loses one for each old piece dropped and gains the new pieces at the end, so
    // followers stay outside the main groups.
    int at = -1, mainCount = int(r.mainCount);
    bool ownGroups = true; // up to the entity's first embedded object (101)
    for (quint32 i = 0; i < r.count; ++i) {
        const Document::Slot &s = doc.groupsOf(r)[i];
        // Only the entity's own main groups, before any 101, are text pieces; a 1 or 3 inside
        // embedded object data or a follower is kept.
        if (i > 0 && i < r.mainCount && ownGroups) {
            if (s.code == 101) {
                ownGroups = false;
            } else if (s.code == 1 || s.code == 3) {
                if (at < 0)
                    at = int(groups.size());
                --mainCount;
                continue;
            }
        }
        groups.push_back(s);
    }
    // With no old piece the new ones go before the first embedded object, or else at the end of
    // the main groups.
    if (at < 0) {
        at = mainCount;
        for (int i = 1; i < mainCount; ++i)
            if (groups[size_t(i)].code == 101) {
                at = i;
                break;
            }
    }
    std::vector<Document::Slot> added;
    added.reserve(size_t(pieces.size()));
    for (qsizetype p = 0; p < pieces.size(); ++p)
        added.push_back(doc.newSlot(p + 1 < pieces.size() ? 3 : 1, pieces[p], quint8(r.eol)));
    groups.insert(groups.begin() + at, added.begin(), added.end());
    // The record's new group list is appended to m_edited, or overwrites its own block there when
    // that block is already last.
    doc.rewrite(m_record, groups, mainCount + int(added.size()));
}

// 256 when there is no readable group 62, the DXF colour number for "by layer"; setColor never
// writes 256 itself unless asked.
int Entity::color() const
{
    const int i = find(62);
    if (i < 0)
        return 256;
    bool ok = false;
    const int v = valueAt(i).trimmed().toInt(&ok);
    return ok ? v : 256;
}

// An existing group 62 gets the new value in place, six columns wide as CAD programs write it.
void Entity::setColor(int aci)
{
    const QByteArray v = sixColumns(aci);
    Document &doc = *m_doc;
    const Document::Record &r = doc.m_records[size_t(m_record)];
    const int i = find(62);
    if (i >= 0) {
        doc.setValue(doc.groupsOf(r)[i], v);
        return;
    }
    // Beside the layer, where the common entity groups stand.
    const int layerAt = find(8);
    const Document::Slot *old = doc.groupsOf(r);
    std::vector<Document::Slot> groups(old, old + r.count);
    groups.insert(groups.begin() + (layerAt >= 0 ? layerAt + 1 : 1), doc.newSlot(62, v, quint8(r.eol)));
    doc.rewrite(m_record, groups, int(r.mainCount) + 1);
}

Point Entity::insertionPoint() const
{
    return {number(10), number(20), number(30)};
}

// The lowest x and y of the text's box after its rotation, from the alignment, size and angle;
// annotate places the legend from this corner.
Point Entity::lowerLeft() const
{
    const QString t = type();
    const double h = height();
    if (t == QLatin1String("TEXT")) {
        const int ha = int(number(72)), va = int(number(73));
        // With a horizontal or vertical alignment other than the default, the text is placed at
        // its second point (11/21/31), when it has one.
        const bool second = (ha != 0 || va != 0) && has(11);
        const Point anchor = second ? Point{number(11), number(21), number(31)} : insertionPoint();
        // The width estimate, scaled by the width factor (group 41, 1 when absent).
        const double w = lineWidth(text(), h) * number(41, 1.0);
        double dx = 0, dy = 0; // the box's lower-left corner from the anchor, before turning
        switch (ha) {
        // For right alignment with w = 10 the box runs from anchor.x - 10 to anchor.x, so at angle
        // 0 minX is anchor.x - 10.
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
        // Group 50 of a TEXT is in degrees.
        const double a = number(50) * M_PI / 180.0;
        const double cs = std::cos(a), sn = std::sin(a);
        double minX = 1e300, minY = 1e300;
        // All four corners are turned around the anchor and the smallest x and y taken, so a text
        // at 180° has its lower-left corner at anchor.x - w and anchor.y - h.
        for (const auto &[cx, cy] : {std::pair{dx, dy}, {dx + w, dy}, {dx, dy + h}, {dx + w, dy + h}}) {
            minX = qMin(minX, anchor.x + cx * cs - cy * sn);
            minY = qMin(minY, anchor.y + cx * sn + cy * cs);
        }
        return {minX, minY, anchor.z};
    }
    if (t == QLatin1String("MTEXT")) {
        const Point at = insertionPoint();
        const QStringList lines = shownLines(text(), true);
        // Group 41 is the MTEXT's box width; without a positive one, the widest shown line is
        // used.
        double w = number(41);
        if (w <= 0) {
            for (const QString &l : lines)
                w = qMax(w, lineWidth(l, h));
        }
        double boxH = number(43);
        // Without a box height (group 43): first line h, each further line h × 1.667 × the spacing
        // factor (group 44, default 1); three lines at h = 2.5 give 2.5 + 2 × 4.1675 = 10.835.
        if (boxH <= 0)
            boxH = h + (lines.size() - 1) * h * 1.667 * number(44, 1.0);
        // Attachment 1 to 9, read as three columns by three rows from the top left; a value
        // outside is clamped.
        const int attach = qBound(1, int(number(71, 1)), 9);
        const int col = (attach - 1) % 3, row = (attach - 1) / 3;
        const double dx = col == 0 ? 0 : col == 1 ? -w / 2 : -w;
        // The first row hangs the box below the point: attachment 1 (top left) gives dx = 0 and dy
        // = -boxH, so the corner is at the point moved boxH down.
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
    // Other entity types: their insertion point (10/20/30).
    return insertionPoint();
}

// ---------------------------------------------------------------- document

Document::Document() : m_codec(std::make_shared<Codec>(QStringLiteral("UTF-8"))) {}
Document::~Document() = default;
// Copies share the one Codec, which is not changed after it is made; the slots and stored values
// are copied.
Document::Document(const Document &) = default;
Document &Document::operator=(const Document &) = default;
Document::Document(Document &&) noexcept = default;
Document &Document::operator=(Document &&) noexcept = default;

QString Document::encoding() const
{
    return m_codec->name();
}

// A view into m_bytes or m_store; a view of a stored value may no longer hold once setValue grows
// m_store, so values are copied before anything is added.
QByteArrayView Document::valueOf(const Slot &s) const
{
    const char *from = s.stored ? m_store.data() : m_bytes.constData();
    return QByteArrayView(from + s.valueAt, qsizetype(s.valueLen));
}

QByteArray Document::codeLineOf(const Slot &s) const
{
    // A group read from the file keeps its code line as written; a new group (codeLen 0) gets the
    // three-column form.
    return s.codeLen == 0 ? codeLine(s.code) : m_bytes.mid(s.codeAt, s.codeLen);
}

// The value is appended to m_store and the slot points there; the old value's bytes stay in
// m_bytes unused.
void Document::setValue(Slot &s, QByteArrayView value)
{
    s.stored = 1;
    s.valueAt = quint32(m_store.size());
    s.valueLen = quint32(value.size());
    if (m_store.capacity() == 0)
        m_store.reserve(std::max<size_t>(256, size_t(m_bytes.size()) / 4)); // as m_edited: room, untouched
    m_store.insert(m_store.end(), value.begin(), value.end());
}

Document::Slot Document::newSlot(int code, QByteArrayView value, quint8 eol)
{
    Slot s;
    s.code = code;
    s.codeLen = 0;
    s.codeEol = eol;
    s.eol = eol;
    setValue(s, value);
    return s;
}

// The record's new list goes to m_edited; its first index is m_tailEnd plus the position in
// m_edited, which tells it apart from the loaded slots.
void Document::rewrite(int record, const std::vector<Slot> &groups, int mainCount)
{
    Record &r = m_records[size_t(record)];
    if (m_edited.capacity() == 0) {
        // Room for edits to a good part of the drawing at once (a run colours every stand and
        // adds a legend line for each): reserved, not touched, so a small edit costs no more,
        // and a large one does not copy the edited groups again and again as they grow.
        m_edited.reserve(std::max<size_t>(64, m_slots.size() / 2));
    }
    // A record whose block is already the last in m_edited is cut back and written again in its
    // place, so editing one entity twice (text then colour) does not leave a dead copy.
    if (r.first >= m_tailEnd && r.first - m_tailEnd + r.count == m_edited.size())
        m_edited.resize(r.first - m_tailEnd); // already last: edited in its place
    r.first = quint32(m_tailEnd + m_edited.size());
    r.count = quint32(groups.size());
    r.mainCount = quint32(mainCount);
    m_edited.insert(m_edited.end(), groups.begin(), groups.end());
}

// Reads the file and hands its bytes to loadBytes; on failure the reason is set when asked for and
// the document is left as it was.
bool Document::load(const QString &path, QString *reason)
{
    auto fail = [&](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("（文件不能读取：%1）").arg(f.errorString()));
    // A file whose size is known and too large is refused before any byte is read.
    if (!f.isSequential() && f.size() > kMaxFileSize)
        return fail(tooLargeReason());
    // Read in pieces up to the limit: a file that grows, or a device that never ends, is
    // refused all the same.
    QByteArray bytes;
    bytes.reserve(f.isSequential() ? 0 : f.size());
    // An empty piece ends the loop: with a device error the load fails, otherwise the end has been
    // reached.
    while (!f.atEnd()) {
        const QByteArray piece = f.read(1 << 20);
        if (piece.isEmpty()) {
            if (f.error() != QFileDevice::NoError)
                return fail(QStringLiteral("（文件不能读取：%1）").arg(f.errorString()));
            break;
        }
        if (bytes.size() + piece.size() > kMaxFileSize)
            return fail(tooLargeReason());
        bytes += piece;
    }
    return loadBytes(bytes, reason);
}

// Refuses oversized, binary DXF and DWG content first, each with its own reason, before any line
// is parsed.
bool Document::loadBytes(const QByteArray &bytes, QString *reason)
{
    auto fail = [&](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (bytes.size() > kMaxFileSize)
        return fail(tooLargeReason());
    if (bytes.startsWith("AutoCAD Binary DXF"))
        return fail(QStringLiteral("（二进制 DXF 文件不能读取，请另存为 ASCII DXF）"));
    if (bytes.startsWith("AC10") || bytes.startsWith("AC1.") || bytes.startsWith("AC2."))
        return fail(QStringLiteral("（DWG 文件不能读取，请另存为 AutoCAD 2000 或更高版本的 ASCII DXF）"));

    // Built in a local Document and moved into this one only at the end, so any failure leaves the
    // document as it was.
    Document doc;
    doc.m_bytes = bytes;
    const char *data = doc.m_bytes.constData();
    const qsizetype n = doc.m_bytes.size();
    // First the groups, as positions in the bytes: a group is a code line and a value line.
    // Counted first, so that the list is made once at its size.
    doc.m_slots.reserve(size_t(std::count(data, data + n, '\n') / 2 + 1));
    qsizetype pos = 0;
    // Gives the next line's start, its length without CR LF or LF, and which of those ended it;
    // false once the bytes are used up.
    auto nextLine = [&](qsizetype *at, qsizetype *len, quint8 *eol) {
        if (pos >= n)
            return false;
        const char *nl = static_cast<const char *>(memchr(data + pos, '\n', size_t(n - pos)));
        const qsizetype end = nl ? nl - data : n;
        qsizetype contentEnd = end;
        if (nl && end > pos && data[end - 1] == '\r')
            --contentEnd;
        *at = pos;
        *len = contentEnd - pos;
        *eol = !nl ? 0 : contentEnd < end ? 2 : 1;
        pos = nl ? end + 1 : n;
        return true;
    };
    qsizetype codeAt = 0, codeLen = 0, valueAt = 0, valueLen = 0;
    quint8 codeEol = 0, valueEol = 0;
    while (nextLine(&codeAt, &codeLen, &codeEol)) {
        const qsizetype lineEnd = pos;
        // A code line with no value line after it: blank lines at the end are kept as the trailer
        // and written back; anything else is an incomplete file.
        if (!nextLine(&valueAt, &valueLen, &valueEol)) {
            if (QByteArrayView(data + codeAt, codeLen).trimmed().isEmpty()) { // blank lines after the end stay
                doc.m_trailer = QByteArray(data + codeAt, lineEnd - codeAt);
                break;
            }
            return fail(QStringLiteral("（文件不完整：最后一个组码没有值）"));
        }
        // The group code: an integer, perhaps padded with blanks.
        int code = 0, digits = 0;
        // A code is up to six digits, optionally after one '-', with blanks or tabs around; a line
        // longer than 255 bytes or any other character fails it as not ASCII DXF.
        bool negative = false, bad = codeLen > 255;
        for (const char c : QByteArrayView(data + codeAt, bad ? 0 : codeLen)) {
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
        Slot s;
        s.code = negative ? -code : code;
        s.codeAt = quint32(codeAt);
        s.codeLen = quint32(codeLen);
        s.codeEol = codeEol;
        s.valueAt = quint32(valueAt);
        s.valueLen = quint32(valueLen);
        s.eol = valueEol;
        s.stored = 0;
        doc.m_slots.push_back(s);
    }
    const std::vector<Slot> &groups = doc.m_slots;
    // A DXF file starts with a "0" group; anything else is not one.
    if (groups.empty() || groups.front().code != 0)
        return fail(QStringLiteral("（不是 ASCII DXF 文件）"));
    auto valueOf = [&](const Slot &p) { return QByteArrayView(data + p.valueAt, qsizetype(p.valueLen)).trimmed(); };

    // The header's version, code page and handle seed, and where ENTITIES starts and ends.
    QString version, codePage;
    int handSeed = -1;
    const size_t total = groups.size();
    size_t entitiesStart = total, entitiesEnd = total;
    // The header is read up to the ENTITIES section only; the handle seed keeps the index of its
    // value group so nextHandle can change it in place.
    for (size_t i = 0; i + 1 < total; ++i) {
        const Slot &p = groups[i];
        if (p.code == 9) {
            const QByteArrayView name = valueOf(p);
            if (name == "$ACADVER" && groups[i + 1].code == 1)
                version = QString::fromLatin1(valueOf(groups[i + 1]));
            else if (name == "$DWGCODEPAGE" && groups[i + 1].code == 3)
                codePage = QString::fromLatin1(valueOf(groups[i + 1]));
            else if (name == "$HANDSEED" && groups[i + 1].code == 5)
                handSeed = int(i + 1);
        } else if (p.code == 0 && valueOf(p) == "SECTION" && groups[i + 1].code == 2 && valueOf(groups[i + 1]) == "ENTITIES") {
            entitiesStart = i + 2;
            break;
        }
    }
    if (version.isEmpty())
        return fail(QStringLiteral("（文件没有版本信息，只能读取 AutoCAD 2000 或更高版本的 ASCII DXF）"));
    // The number after "AC" is the version: "AC1015" reads 1015 and is accepted, "AC1009" reads
    // 1009 and is refused.
    if (!version.startsWith(QLatin1String("AC")) || version.mid(2).toInt() < 1015)
        return fail(QStringLiteral("（版本 %1 太旧，只能读取 AutoCAD 2000 或更高版本的 ASCII DXF）").arg(version));
    if (entitiesStart >= total)
        return fail(QStringLiteral("（文件没有 ENTITIES 段）"));
    // The section ends at its ENDSEC; an EOF before it is taken as its end too.
    for (size_t j = entitiesStart; j < total; ++j) {
        if (groups[j].code == 0 && (valueOf(groups[j]) == "ENDSEC" || valueOf(groups[j]) == "EOF")) {
            entitiesEnd = j;
            break;
        }
    }
    if (entitiesEnd >= total)
        return fail(QStringLiteral("（文件不完整：ENTITIES 段没有结束）"));

    doc.m_version = version;
    doc.m_codePage = codePage;
    // From AC1021 on texts are UTF-8 whatever the header names; before, the header's code page is
    // used.
    const bool utf8 = version.mid(2).toInt() >= 1021;
    doc.m_codec = std::make_shared<Codec>(utf8 ? QStringLiteral("UTF-8") : charsetOf(codePage));
    // New groups use the file's own line ending, read from its first line; a first line without
    // one gives LF.
    const quint8 eol = groups.front().codeEol ? quint8(groups.front().codeEol) : quint8(1);

    doc.m_headCount = quint32(entitiesStart);
    doc.m_tailFirst = quint32(entitiesEnd);
    doc.m_tailEnd = quint32(total);
    doc.m_handSeedPair = handSeed;
    // Entities: each "0" pair starts one; followers join the entity before them.
    qsizetype entities = 0;
    // One record at most for each "0" group, so the record list is reserved once at its size.
    for (size_t j = entitiesStart; j < entitiesEnd; ++j)
        entities += groups[j].code == 0;
    // With room for texts added later (a legend line per stand): reserved, not touched.
    const size_t room = size_t(entities) + size_t(entities) / 4 + 16;
    doc.m_records.reserve(room);
    for (size_t j = entitiesStart; j < entitiesEnd;) {
        size_t end = j + 1;
        while (end < entitiesEnd && groups[end].code != 0)
            ++end;
        const QByteArrayView type = valueOf(groups[j]);
        // A follower joins the record before it: count grows, mainCount does not, so it is written
        // with its entity but its groups are not the entity's own. A follower with no entity
        // before it becomes a record of its own.
        if (isFollower(type) && !doc.m_records.empty()) {
            doc.m_records.back().count += quint32(end - j);
        } else {
            Record r;
            r.first = quint32(j);
            r.count = quint32(end - j);
            r.mainCount = quint32(end - j);
            r.kind = type == "TEXT" ? 1 : type == "MTEXT" ? 2 : 0;
            r.paper = 0;
            // Group 67 with value 1 puts the entity in paper space; it is then left out of m_model
            // and so of the entity indices.
            for (size_t k = j + 1; k < end && !r.paper; ++k)
                if (groups[k].code == 67 && valueOf(groups[k]) == "1")
                    r.paper = 1;
            r.deleted = 0;
            r.eol = eol;
            doc.m_records.push_back(r);
        }
        j = end;
    }
    // m_model lists the model-space records by record index, in file order; entity(i), remove and
    // removeIf go by it.
    doc.m_model.reserve(room);
    for (size_t i = 0; i < doc.m_records.size(); ++i)
        if (!doc.m_records[i].paper)
            doc.m_model.push_back(int(i));

    // Without a $HANDSEED, new handles start one past the largest handle (group 5 or 105) read as
    // hex.
    if (handSeed < 0) {
        // No seed: past the largest handle in the file.
        quint64 largest = 0;
        for (const Slot &p : groups) {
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

// The head's groups, then each record not removed in record order (added texts last), then the
// tail and the trailer; a record's groups come from m_slots or m_edited.
QByteArray Document::toBytes() const
{
    QByteArray out;
    out.reserve(m_bytes.size() + m_bytes.size() / 4 + 4096); // room for added texts
    auto put = [&](const Slot &p) {
        // A group read from the file keeps its code line bytes as written; a new one gets the
        // three-column form.
        if (p.codeLen == 0)
            appendCodeLine(out, p.code);
        else
            out += QByteArrayView(m_bytes.constData() + p.codeAt, qsizetype(p.codeLen));
        out += eolBytes(quint8(p.codeEol));
        out += valueOf(p);
        out += eolBytes(quint8(p.eol));
    };
    for (quint32 i = 0; i < m_headCount; ++i)
        put(m_slots[i]);
    for (const Record &r : m_records) {
        if (r.deleted)
            continue;
        const Slot *groups = groupsOf(r);
        for (quint32 i = 0; i < r.count; ++i)
            put(groups[i]);
    }
    for (quint32 i = m_tailFirst; i < m_tailEnd; ++i)
        put(m_slots[i]);
    // The blank lines after the end, kept as loaded.
    out += m_trailer;
    return out;
}

// QSaveFile replaces the file only on commit, so a failed write leaves any file already at `path`
// as it was.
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

// The value group after the header's code-9 group of that name, decoded and trimmed; empty when
// the name is not in the header.
QString Document::headerValue(const QString &name) const
{
    const QByteArray n = name.toLatin1();
    for (quint32 i = 0; i + 1 < m_headCount; ++i)
        if (m_slots[i].code == 9 && valueOf(m_slots[i]).trimmed() == n)
            return m_codec->decode(valueOf(m_slots[i + 1]).toByteArray()).trimmed();
    return {};
}

// An index outside the model-space entities is ignored; the record stays in m_records, flagged so
// that toBytes skips it, and later indices move down by one.
void Document::remove(int index)
{
    if (index < 0 || index >= count())
        return;
    m_records[size_t(m_model[size_t(index)])].deleted = 1;
    m_model.erase(m_model.begin() + index);
}

// The test sees each model-space entity once, in m_model order, which annotate's counter relies
// on; the kept indices replace m_model in one step.
int Document::removeIf(const std::function<bool(const Entity &)> &test)
{
    int removed = 0;
    std::vector<int> kept;
    kept.reserve(m_model.size());
    for (const int i : m_model) {
        if (test(Entity(this, i))) {
            m_records[size_t(i)].deleted = 1;
            ++removed;
        } else {
            kept.push_back(i);
        }
    }
    m_model.swap(kept);
    return removed;
}

// The handle given is the current seed and the header seed moves one on: a seed of "2A" gives "2A"
// and leaves "2B"; an unreadable or zero seed counts as 1.
QByteArray Document::nextHandle()
{
    quint64 seed = m_handSeedFallback;
    if (m_handSeedPair >= 0) {
        Slot &s = m_slots[size_t(m_handSeedPair)];
        bool ok = false;
        seed = valueOf(s).trimmed().toULongLong(&ok, 16);
        if (!ok || seed == 0)
            seed = 1;
        setValue(s, hexHandle(seed + 1));
    } else {
        ++m_handSeedFallback;
    }
    return hexHandle(seed);
}

// Appends an MTEXT at `at`, attached at its top left, with owner, layer and style copied from
// `like`; returns its entity index, the last of the model-space ones.
int Document::addMText(const Point &at, double height, double width, const QString &text, const Entity &like,
                       int color)
{
    // What is taken from the model entity is read before anything is added: it may be one of
    // this drawing's own.
    const auto likeValue = [&like](int code) {
        const int i = like.find(code);
        return i < 0 ? std::optional<QByteArray>() : std::optional(like.valueAt(i).toByteArray());
    };
    const std::optional<QByteArray> owner = likeValue(330), layer = likeValue(8), style = likeValue(7);
    // The new groups end their lines as `like`'s record does.
    const quint8 eol = quint8(like.m_doc->m_records[size_t(like.m_record)].eol);

    std::vector<Slot> groups;
    groups.reserve(20);
    auto add = [&](int code, QByteArrayView value) { groups.push_back(newSlot(code, value, eol)); };
    add(0, "MTEXT");
    // A new handle from the seed, so the added entity never shares one with an entity of the file.
    add(5, nextHandle());
    if (owner)
        add(330, *owner);
    add(100, "AcDbEntity");
    add(8, layer ? *layer : QByteArray("0"));
    // 256 means colour by layer, which is the default when group 62 is absent, so no group is
    // written for it.
    if (color != 256)
        add(62, sixColumns(color));
    add(100, "AcDbMText");
    // Whole numbers are written straight into a stack buffer, "12.0" for 12; others go through
    // formatNumber.
    const auto addNumber = [&](int code, double v) {
        char buffer[24];
        const QByteArrayView whole = wholeNumber(v, buffer);
        if (!whole.isNull())
            add(code, whole);
        else
            add(code, formatNumber(v));
    };
    addNumber(10, at.x);
    addNumber(20, at.y);
    addNumber(30, at.z);
    addNumber(40, height);
    addNumber(41, width);
    add(71, "     1"); // attached at the top left
    // The text is cut into pieces as setText cuts it: caret escapes, code page, then at most 250
    // bytes a piece.
    const QList<QByteArray> pieces = mtextPieces(m_codec->encode(encodeCarets(text)), *m_codec);
    for (qsizetype p = 0; p < pieces.size(); ++p)
        add(p + 1 < pieces.size() ? 3 : 1, pieces[p]);
    if (style)
        add(7, *style);
    // An empty record placed at the end of m_edited; rewrite then fills it, which also starts its
    // block there.
    Record r;
    r.first = quint32(m_tailEnd + m_edited.size());
    r.count = 0;
    r.mainCount = 0;
    r.kind = 2;
    r.paper = 0;
    r.deleted = 0;
    r.eol = eol;
    m_records.push_back(r);
    const int record = int(m_records.size()) - 1;
    rewrite(record, groups, int(groups.size()));
    m_model.push_back(record);
    // The new record was pushed last onto m_model, so it is the last model-space entity.
    return count() - 1;
}

} // namespace dxf
