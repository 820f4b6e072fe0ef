#pragma once
#include <QString>

// The columns of a code-tree table. The full code identifies a row; the parent of a row is
// the row whose full code is its own without the last segment.
struct CodeTreeTable
{
    QString table;
    QString codeCol;      // full code (AreaFullID, TypeID)
    QString nameCol;
    QString fullNameCol;  // names of the path joined by "-"
    QString leafCol;      // true for a node without children
    QString ownIdCol;     // own ID, unique in the table (AreaID); empty when the code is all
    QString parentCol;    // parent's own ID (UpAreaID); empty when the table has none
    QString levelCol;     // level = segments of the code (TypeLevel); empty when none
    int segment = 6;      // characters per level
    int maxDepth = 0;     // deepest level allowed; 0: no limit
    // A table whose column holds full codes of this tree and follows recodes and moves
    // (the natures that companies hold); empty when none.
    QString followTable;
    QString followCol;
};
