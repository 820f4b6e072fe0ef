#pragma once
#include "core/drawing/DxfDocument.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// A hall's booth-layout drawing coloured by the payment state of its booked stands.
//
// The drawing names its fair, hall and activity type in a drawing-number text
// ("图号:2001样板博览会-1号馆-室内展位"). Each stand is a multi-line text ending in
// "(" + its resource code + ")". A run colours every booked stand of the drawing's hall by the
// payment state of its booking and writes a legend, one line per coloured stand, below the
// drawing number. A run on a drawing annotated before removes the old legend first.
namespace booth {

// The title of every message of the command ("提示 ", with its trailing blank).
QString messageTitle();
// "不能打开展位布置图：" + path + reason: a drawing that cannot be read.
QString cannotOpenMessage(const QString &path, const QString &reason);

// The parts of a drawing number, as they stand in the text (blanks included).
struct DrawingNumber
{
    QString fair;     // up to the first "-"; empty without any "-"
    QString hall;     // between the first and the second "-"; empty with one "-" only
    QString activity; // after the second "-" (it may hold "-"), or after the only one
    bool hasDash = false;
};
// The drawing number held in an entity's text string, if it holds one: the text from its first
// "图号" up to its first "}" (the whole text when there is no "}" or it stands before "图号"),
// trimmed of blanks, whose part before its first ":" is exactly "图号".
std::optional<DrawingNumber> parseDrawingNumber(const QString &textString);
// Leading and trailing blanks (U+0020 only) removed; tabs and full-width blanks stay.
QString trimBlanks(const QString &text);

enum class PaymentState {
    NoReceipt, // the booking's activity has no receipt line: blue (5)
    Owing,     // receipt lines, and an amount owed that is not zero (over-payment too): yellow (2)
    Settled,   // receipt lines, and nothing owed exactly: red (1)
};
PaymentState paymentState(int receiptLines, bool owedIsZero);
// The colour number of a state; 7 for a stand that is reset.
int colorOf(PaymentState state);

// A booked line of the login fair under the drawing's activity type.
struct BookedStand
{
    QString resourceId;
    std::optional<QString> hall; // the stand's hall at the login fair; none when it cannot be read
    QString companyName;         // empty when the company row is missing
    PaymentState state = PaymentState::NoReceipt;
};

enum class Outcome { Annotated, NoDrawingNumber, FairMismatch, UnknownActivity };

struct Result
{
    Outcome outcome = Outcome::NoDrawingNumber;
    QString message;         // what the command shows (title messageTitle(), OK, no icon)
    int standsReset = 0;     // stand texts rewritten (each booked stand of the drawing)
    int legendLines = 0;     // stands coloured, each with its legend line
    int oldLegendRemoved = 0;
};

// Given the drawing's activity name: the booked lines of the login fair of that activity type
// in the order the database returns them, or none when no activity type has that name.
using BookingSource = std::function<std::optional<std::vector<BookedStand>>(const QString &activityName)>;

// Annotates the drawing in place. The fair part of the drawing number must equal the login
// fair's name trimmed of blanks (exact; a drawing number without "-" never matches). On each of
// the three refusals the drawing is left as it was and the result carries the message.
Result annotate(dxf::Document &drawing, const QString &loginFairName, const BookingSource &bookingsFor);

// Text put into a multi-line text: "\", "{" and "}" escaped so they show as typed.
QString mtextEscape(const QString &text);

// Writes the drawing to a new file in the user's cache folder, named after the plan's file
// (the plan itself is never changed). The file's path, or empty with a reason.
QString writeWorkingCopy(const dxf::Document &drawing, const QString &planPath, QString *reason = nullptr);
// Hands a drawing file to the desktop's program for drawings. False when nothing opened it.
bool openDrawing(const QString &path);

} // namespace booth
