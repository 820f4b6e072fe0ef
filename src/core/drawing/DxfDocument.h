#pragma once
#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// A small drawing layer over ASCII DXF files (AutoCAD 2000, AC1015, and later).
//
// The file is kept as its code/value pairs, byte for byte: what is not edited is written back
// exactly as it was read (line ends, padding of the group codes, number spellings). Edits touch
// only the pairs they change. The model-space entities of the ENTITIES section are listed in
// file order, as a CAD program's model space counts them; entities of paper space (group 67 = 1)
// and of blocks are kept but not listed.
namespace dxf {

// One group: its code and its value, both as the file has them (a copy, see Entity::pairs).
struct Pair
{
    int code = 0;
    QByteArray codeLine; // the code's line as written ("  0"), line end excluded
    QByteArray value;    // the value's bytes in the file's encoding, line end excluded
    quint8 codeEol = 1;  // the line ends: 1 "\n", 2 "\r\n", 0 none (only a file's
    quint8 eol = 1;      // unterminated last line)
};

struct Point
{
    double x = 0, y = 0, z = 0;
    bool operator==(const Point &o) const = default;
};

class Codec;

class Document;

// One entity of ENTITIES with the ATTRIB, VERTEX and SEQEND entities that follow it and belong
// to it. A handle: it reads and edits the entity where its document holds it, and serves as
// long as that document lives (and is not assigned or moved to).
class Entity
{
public:
    QString type() const;               // "MTEXT", "TEXT", "LINE" …
    QString handle() const;             // group 5
    QString layer() const;              // group 8
    bool inPaperSpace() const;          // group 67 = 1

    // The first value of a group of the entity itself (not of its followers), decoded;
    // empty when the group is absent.
    QString value(int code) const;
    double number(int code, double fallback = 0) const;
    bool has(int code) const;

    // TEXT and MTEXT carry a text string; no other entity does.
    bool hasText() const;
    // The text string as a CAD program's TextString gives it: MTEXT's group-3 pieces and then
    // its group 1, with their format codes; ^J-style escapes and \U+XXXX decoded.
    QString text() const;
    // Replaces the text string. MTEXT is cut into 250-byte group-3 pieces and a last group 1,
    // never inside a character or an escape. No-op on an entity without a text string.
    void setText(const QString &text);

    // The colour number (group 62); 256 (by layer) when the entity has none.
    int color() const;
    void setColor(int aci);

    // The text height (group 40); 0 without one.
    double height() const { return number(40); }
    // The lower-left corner of the text's bounding box, approximated without fonts:
    //  - TEXT: the box is (number of characters × height × width factor 41) wide and one height
    //    tall, anchored at 10/20/30, or at 11/21/31 when 72/73 ask for another justification,
    //    by its horizontal (72) and vertical (73) alignment, then turned by 50 (degrees) about
    //    the anchor; the corner is the box's smallest x and y.
    //  - MTEXT: the box is 41 wide (or the longest line's characters × height when 41 is 0)
    //    and 43 tall (or the lines × height, with 1.667 heights between lines), placed at
    //    10/20/30 by the attachment point 71 (1 top left … 9 bottom right) and turned by 50
    //    (radians).
    //  - Other entities: 10/20/30.
    // Wide (East Asian) characters count as one height, others as 0.8 of it. Descenders are not
    // counted: for a single line on its baseline the corner's y is the baseline.
    Point lowerLeft() const;
    Point insertionPoint() const;

    // A copy of the entity's groups, its "0" group first and its followers last.
    std::vector<Pair> pairs() const;

private:
    friend class Document;
    Entity(Document *document, int record) : m_doc(document), m_record(record) {}
    int find(int code, int from = 0) const; // within the entity itself; -1 when absent
    QByteArrayView valueAt(int index) const;
    QString decoded(QByteArrayView bytes) const;

    Document *m_doc = nullptr;
    int m_record = -1;
};

// A DXF drawing read from a file or from bytes.
class Document
{
public:
    Document();
    ~Document();
    Document(const Document &other);
    Document &operator=(const Document &other);
    Document(Document &&other) noexcept;
    Document &operator=(Document &&other) noexcept;

    // Hall plans are a few megabytes; a file larger than this is refused before it is read.
    static constexpr qint64 kMaxFileSize = qint64(64) << 20;

    // False, with a reason fit to show after the file's path, when the file cannot be read, is
    // larger than kMaxFileSize, or is not an ASCII DXF of AutoCAD 2000 or later (a DWG, a binary
    // DXF, an older version).
    bool load(const QString &path, QString *reason = nullptr);
    bool loadBytes(const QByteArray &bytes, QString *reason = nullptr);
    // The drawing as bytes; unchanged content is byte for byte what was read.
    QByteArray toBytes() const;
    bool save(const QString &path, QString *reason = nullptr) const;

    QString version() const { return m_version; }   // "AC1015"
    QString codePage() const { return m_codePage; } // "ANSI_936"; empty when absent
    // The character set texts are read and written in ("UTF-8", "GBK", "CP1252" …).
    QString encoding() const;
    // A header variable's first value ("$HANDSEED" → "2A1"), empty when absent.
    QString headerValue(const QString &name) const;

    // ---- model space, in file order
    int count() const { return int(m_model.size()); }
    Entity entity(int index) { return Entity(this, m_model.at(size_t(index))); }
    const Entity entity(int index) const { return Entity(const_cast<Document *>(this), m_model.at(size_t(index))); }
    // Removes an entity (with its followers); the later ones move one index down.
    void remove(int index);
    // Removes every model-space entity the test accepts, in one pass: the test sees each one
    // once, in model-space order.
    int removeIf(const std::function<bool(const Entity &)> &test);

    // Adds an MTEXT at the end of model space and returns its index. Its handle is taken from
    // $HANDSEED, which is raised past it; owner (330), layer (8) and text style (7) are copied
    // from the model entity given (when it has them), then insertion point, height, reference
    // width, attachment point 1 (top left) and the text. A colour other than 256 is set as 62.
    int addMText(const Point &at, double height, double width, const QString &text, const Entity &like,
                 int color = 256);

private:
    friend class Entity;
    // A group as the document keeps it, in 16 bytes: a plan of millions of small entities is
    // held in little more than its own size. The code line and the value stand in the file's
    // bytes; a value set since then stands in m_store, and a group added since then has a code
    // line written the usual way (codeLen 0).
    struct Slot
    {
        quint32 codeAt = 0;    // offset of the code line in m_bytes
        quint32 valueAt = 0;   // offset of the value in m_bytes, or in m_store when stored
        quint32 valueLen : 27; // the value's bytes, line end excluded
        quint32 codeEol : 2;   // 1 "\n", 2 "\r\n", 0 none (only a file's unterminated last line)
        quint32 eol : 2;
        quint32 stored : 1;
        qint32 code : 24;
        quint32 codeLen : 8;   // the code line's bytes as written; 0: written the usual way
    };
    static_assert(sizeof(Slot) == 16);
    // An entity: its groups [first, first + count), the first mainCount of them its own and the
    // rest its followers. The file's groups are m_slots, numbered from 0; an edited entity's
    // groups move to m_edited, numbered on from m_tailEnd (the file's group count), where groups
    // can be added to them; the old ones are left unused. The file's groups never move, so an
    // edit does not copy the whole drawing.
    struct Record
    {
        quint32 first = 0;
        quint32 count = 0;
        quint32 mainCount : 26;
        quint32 kind : 2; // 0 another entity, 1 TEXT, 2 MTEXT
        quint32 paper : 1;
        quint32 deleted : 1;
        quint32 eol : 2;  // the line end of groups added to it
    };
    Slot *groupsOf(const Record &r)
    {
        return r.first < m_tailEnd ? m_slots.data() + r.first : m_edited.data() + (r.first - m_tailEnd);
    }
    const Slot *groupsOf(const Record &r) const { return const_cast<Document *>(this)->groupsOf(r); }
    QByteArrayView valueOf(const Slot &s) const;
    QByteArray codeLineOf(const Slot &s) const;
    // The value is copied into m_store: it must not be a view of m_store itself.
    Slot newSlot(int code, QByteArrayView value, quint8 eol);
    void setValue(Slot &s, QByteArrayView value);
    // Replaces an entity's groups.
    void rewrite(int record, const std::vector<Slot> &groups, int mainCount);
    QByteArray nextHandle();

    QByteArray m_bytes;              // the file read
    std::vector<char> m_store;       // values set or added since
    std::vector<Slot> m_slots;       // every group of the file
    std::vector<Slot> m_edited;      // the groups of entities edited or added since
    quint32 m_headCount = 0;         // groups up to the first entity: m_slots[0, m_headCount)
    quint32 m_tailFirst = 0;         // the ENDSEC of ENTITIES and what follows, to m_tailEnd
    quint32 m_tailEnd = 0;
    std::vector<Record> m_records;   // every entity of ENTITIES, in file order, added ones last
    std::vector<int> m_model;        // indexes into m_records of the listed ones
    QByteArray m_trailer;            // blank lines after the last pair
    int m_handSeedPair = -1;         // index into m_slots of $HANDSEED's value
    quint64 m_handSeedFallback = 0;  // next handle when the header has no $HANDSEED
    QString m_version;
    QString m_codePage;
    std::shared_ptr<const Codec> m_codec;
};

// "\U+XXXX" for what the text's encoding lacks is added by the writer; these helpers give the
// logical texts of values ("^J" → line feed, "^ " → "^").
QString decodeCarets(const QString &value);
QString encodeCarets(const QString &text);

} // namespace dxf
