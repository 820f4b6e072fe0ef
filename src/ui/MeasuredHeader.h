#pragma once
// A grid header that measures each caption once, in its own font, and never draws a caption
// bold.
// - Every refill resets a grid's model, and Qt then measures every caption again (shaping the
//   Chinese text); on a small grid refilled at each change of the current row that costs more
//   than the rows themselves.
// - Row numbers are measured once per number of digits, the digits of a font sharing one width:
//   for its width Qt measures the first and last hundred numbers of a long list, which cost a
//   5,000-row list more than reading its rows.
// - Qt measures in bold, and draws the current row's and column's captions bold. The first grid
//   of a session then loads the bold faces of the Chinese and Latin fonts (tens of megabytes of
//   font files to open, a megabyte of memory) for one caption's weight; the sections here are
//   not highlighted, so a caption keeps the weight it is measured in.
// Captions with a font, icon or size of their own, or a sort indicator, are measured by Qt.
#include <QHash>
#include <QHeaderView>

class QTableView;

class MeasuredHeader : public QHeaderView
{
public:
    // Clickable, as a table view's own header.
    MeasuredHeader(Qt::Orientation orientation, QWidget *parent);

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
    bool event(QEvent *event) override;

private:
    QSize measure(const QString &caption) const;
    mutable QHash<QString, QSize> m_sizes;
};

// Gives a new table view measured headers in place of its own; for a view whose headers are
// not yet set up (their settings are not carried over).
void useMeasuredHeaders(QTableView *view);
