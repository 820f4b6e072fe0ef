#pragma once
#include "core/drawing/BoothDrawing.h"

#include <optional>
#include <vector>

namespace documents {

// The booked stands of the login fair under the activity type of that name (exact, case
// counts), read in one query: hall, company name and payment state of each line, in line-key
// order. None when no activity type has the name.
std::optional<std::vector<booth::BookedStand>> bookedStands(const QString &activityName);

// CmdCad: asks for a hall's plan (unless the viewer this program started still shows the last
// one), colours its booked stands by their payment state with a legend, writes the result as
// a new working copy and shows it in the CAD viewer. The plan itself is never changed.
void BoothDrawingCommand();

} // namespace documents
