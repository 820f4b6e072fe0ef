#include "core/drawing/BoothDrawing.h"

#include "core/OutputFiles.h"
#include "platform/Launcher.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <charconv>

namespace booth {

namespace {
const QString kNumberMark = QStringLiteral("图号");
const double kLegendPitch = 45.0;
const double kLegendWidth = 7000.0;

// A stand text's format prefix: up to its first ";". One without ";" gets an opening group of
// its own, so the rewritten text is one well-formed group.
QStringView prefixOf(const QString &text)
{
    const qsizetype semi = text.indexOf(u';');
    return semi < 0 ? QStringView(u"{\\C7") : QStringView(text).left(semi);
}

// A stand's prefix, its colour code (";\C" + colour + ";") and the rest, made in one piece.
QString colored(QStringView prefix, int color, std::initializer_list<QStringView> rest)
{
    char digits[12];
    const qsizetype len = std::to_chars(digits, digits + sizeof digits, color).ptr - digits;
    qsizetype size = prefix.size() + 4 + len;
    for (const QStringView part : rest)
        size += part.size();
    QString out(size, Qt::Uninitialized);
    QChar *at = out.data();
    const auto put = [&at](QStringView part) { at = std::copy(part.begin(), part.end(), at); };
    put(prefix);
    put(u";\\C");
    at = std::transform(digits, digits + len, at, [](char c) { return QChar(QLatin1Char(c)); });
    put(u";");
    for (const QStringView part : rest)
        put(part);
    return out;
}

bool isOldLegend(const QString &text)
{
    const qsizetype lt = text.indexOf(u'<');
    return lt >= 0 && QStringView(text).mid(lt).startsWith(u"<>");
}
} // namespace

QString messageTitle()
{
    return QStringLiteral("提示 ");
}

QString cannotOpenMessage(const QString &path, const QString &reason)
{
    return QStringLiteral("不能打开展位布置图：") + path + reason;
}

namespace {
QStringView trimmedBlanks(QStringView text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == u' ')
        ++b;
    while (e > b && text[e - 1] == u' ')
        --e;
    return text.mid(b, e - b);
}
} // namespace

QString trimBlanks(const QString &text)
{
    const QStringView trimmed = trimmedBlanks(text);
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

std::optional<DrawingNumber> parseDrawingNumber(const QString &textString)
{
    const qsizetype mark = textString.indexOf(kNumberMark);
    if (mark < 0)
        return std::nullopt;
    const qsizetype brace = textString.indexOf(u'}');
    const QString candidate = trimBlanks(brace < 0 || brace < mark ? textString : textString.mid(mark, brace - mark));
    const qsizetype colon = candidate.indexOf(u':');
    if (colon < 0 || candidate.left(colon) != kNumberMark)
        return std::nullopt;
    const QString rest = candidate.mid(colon + 1);
    DrawingNumber n;
    const qsizetype d1 = rest.indexOf(u'-');
    if (d1 < 0) {
        n.activity = rest;
        return n;
    }
    n.hasDash = true;
    n.fair = rest.left(d1);
    const qsizetype d2 = rest.indexOf(u'-', d1 + 1);
    if (d2 < 0) {
        n.activity = rest.mid(d1 + 1);
        return n;
    }
    n.hall = rest.mid(d1 + 1, d2 - d1 - 1);
    n.activity = rest.mid(d2 + 1);
    return n;
}

PaymentState paymentState(int receiptLines, bool owedIsZero)
{
    if (receiptLines <= 0)
        return PaymentState::NoReceipt;
    return owedIsZero ? PaymentState::Settled : PaymentState::Owing;
}

int colorOf(PaymentState state)
{
    switch (state) {
    case PaymentState::NoReceipt: return 5;
    case PaymentState::Owing: return 2;
    case PaymentState::Settled: return 1;
    }
    return 7;
}

QString mtextEscape(const QString &text)
{
    const auto special = [](QChar c) { return c == u'\\' || c == u'{' || c == u'}'; };
    if (std::none_of(text.cbegin(), text.cend(), special))
        return text;
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (special(c))
            out += u'\\';
        out += c;
    }
    return out;
}

Result annotate(dxf::Document &drawing, const QString &loginFairName, const BookingSource &bookingsFor)
{
    Result result;
    const QString example = QStringLiteral("图号:2001样板博览会-1号馆-室内展位");

    // The first text that holds a drawing number.
    std::optional<DrawingNumber> number;
    int numberIndex = -1;
    for (int i = 0; i < drawing.count() && !number; ++i) {
        const dxf::Entity &e = drawing.entity(i);
        if (!e.hasText())
            continue;
        number = parseDrawingNumber(e.text());
        if (number)
            numberIndex = i;
    }
    if (!number) {
        result.outcome = Outcome::NoDrawingNumber;
        result.message = QStringLiteral("未在展位布置图上定义图号,请在展位布置图上定义图号文本,格式如: ") + example;
        return result;
    }
    if (!number->hasDash || number->fair != trimBlanks(loginFairName)) {
        result.outcome = Outcome::FairMismatch;
        result.message = QStringLiteral("与登录展会名称不符");
        return result;
    }
    const std::optional<std::vector<BookedStand>> booked = bookingsFor ? bookingsFor(number->activity) : std::nullopt;
    if (!booked) {
        result.outcome = Outcome::UnknownActivity;
        result.message = QStringLiteral("未在展位布置图上定义展位活动,请在展位布置图上定义活动文本,格式如: ") + example;
        return result;
    }

    // Kept before the old legend goes: the new one is placed and styled after it.
    const dxf::Entity numberText = drawing.entity(numberIndex);
    const dxf::Point corner = numberText.lowerLeft();
    const double height = numberText.height();

    struct LegendLine
    {
        QString text;
        int color;
    };
    std::vector<LegendLine> legend;
    // A code, as it stands between "(" and ")" at the end of a label, → the first booked line
    // with that code, in the order given. The keys are views of the booked codes (and of their
    // escaped forms, kept here), so a label's code is looked up without a copy.
    QHash<QStringView, int> firstByCode;
    firstByCode.reserve(qsizetype(booked->size()));
    QStringList escapedCodes;
    // The lengths of those endings: a label can end in one only where a "(" stands that far
    // from its end, so only those places are looked at, however many "(" the label holds.
    std::vector<qsizetype> endingLengths;
    for (int i = int(booked->size()) - 1; i >= 0; --i) {
        const QString &code = (*booked)[size_t(i)].resourceId;
        firstByCode.insert(code, i);
        endingLengths.push_back(code.size() + 2);
        QString escaped = mtextEscape(code);
        if (escaped.size() != code.size()) {
            escapedCodes.append(std::move(escaped));
            firstByCode.insert(escapedCodes.constLast(), i);
            endingLengths.push_back(escapedCodes.constLast().size() + 2);
        }
    }
    std::sort(endingLengths.begin(), endingLengths.end());
    endingLengths.erase(std::unique(endingLengths.begin(), endingLengths.end()), endingLengths.end());
    // One walk does both: an earlier run's legend texts go, and they are never stands; every
    // other text is tested as a stand. A stand is reset to 7 and then coloured when its hall is
    // the drawing's: only the last of the two is written.
    std::vector<bool> oldLegend(size_t(drawing.count()), false); // by model-space index
    bool anyOldLegend = false;
    for (int i = 0; i < drawing.count(); ++i) {
        dxf::Entity e = drawing.entity(i);
        if (!e.hasText())
            continue;
        const QString text = e.text();
        if (isOldLegend(text)) {
            oldLegend[size_t(i)] = anyOldLegend = true;
            continue;
        }
        if (text.isEmpty())
            continue;
        const QStringView body = trimmedBlanks(QStringView(text).left(text.size() - 1));
        // The first booked line whose code, in brackets, ends the stand's label. A code holding
        // "\\", "{" or "}" stands escaped in a multi-line text.
        const BookedStand *stand = nullptr;
        if (body.endsWith(u')')) {
            int best = -1;
            for (const qsizetype length : endingLengths) {
                if (length > body.size() || body[body.size() - length] != u'(')
                    continue;
                const auto it = firstByCode.constFind(body.mid(body.size() - length + 1, length - 2));
                if (it != firstByCode.constEnd() && (best < 0 || it.value() < best))
                    best = it.value();
            }
            if (best >= 0)
                stand = &(*booked)[size_t(best)];
        }
        if (!stand)
            continue;
        const QStringView prefix = prefixOf(text);
        const QString code = mtextEscape(stand->resourceId);
        ++result.standsReset;
        const bool inHall = stand->hall && *stand->hall == number->hall;
        const int color = inHall ? colorOf(stand->state) : 7;
        e.setText(colored(prefix, color, {u"(", code, u")}"}));
        e.setColor(color);
        if (inHall)
            legend.push_back({colored(prefix, color, {u"<>", code, u" ", mtextEscape(stand->companyName), u"}"}), color});
    }
    if (anyOldLegend) {
        size_t at = 0; // the test sees the entities once each, in model-space order
        result.oldLegendRemoved = drawing.removeIf([&](const dxf::Entity &) { return oldLegend[at++]; });
    }

    dxf::Point at = corner;
    for (const LegendLine &line : legend) {
        at.y -= kLegendPitch;
        drawing.addMText(at, height, kLegendWidth, line.text, numberText, line.color);
    }
    result.legendLines = int(legend.size());
    result.outcome = Outcome::Annotated;
    result.message = QStringLiteral("已打开/刷新 展位布置图");
    return result;
}

QString writeWorkingCopy(const dxf::Document &drawing, const QString &planPath, QString *reason)
{
    QString stem;
    for (const QChar ch : QFileInfo(planPath).completeBaseName())
        if (ch.isLetterOrNumber() || ch == u'-' || ch == u'_')
            stem += ch;
    if (stem.isEmpty())
        stem = QStringLiteral("drawing");
    QString dir;
    const QString path = newOutputFile(QStringLiteral("drawings"), stem.left(60), QStringLiteral(".dxf"), &dir);
    if (path.isEmpty()) {
        if (reason)
            *reason = QStringLiteral("（文件夹 %1 中不能建立新文件）").arg(dir);
        return {};
    }
    if (!drawing.save(path, reason)) {
        QFile::remove(path);
        return {};
    }
    return path;
}

bool openDrawing(const QString &path)
{
    return launcher().openFile(path);
}

} // namespace booth
