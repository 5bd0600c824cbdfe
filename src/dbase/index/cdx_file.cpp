/*
 * Lists the tags of a .cdx index and hands out access to their trees. Opening decodes the header
 * at offset 0, walks the directory tree it roots, and follows each entry's record number to
 * another header of the same layout. What a header lacks, the key's type, is worked out from the
 * table's fields, and that type with the key length picks the encoding. After construction the tag
 * list stays fixed, and tree pages are reached through the shared source.
 */
#include "dbase/index/cdx_file.h"

#include "dbase/format/byte_order.h"
#include "dbase/index/index_tag_choice.h"

#include <algorithm>

namespace marbete::dbase::detail {
namespace {

constexpr std::size_t kTagHeaderSize = 1024;
constexpr std::size_t kMaxKeyLength = 240;

std::string offsetText(std::uint64_t offset) {
    return std::to_string(offset);
}

struct TagHeader {
    std::uint64_t root = 0;
    std::size_t keyLength = 0;
    unsigned options = 0;
    bool descending = false;
    std::string collationName;
    std::string keyExpression;
    std::string forExpression;
};

// Stops at the first zero byte or at `end`, so an unterminated text is cut there; `end` must not
// pass the size of `bytes`.
std::string textAt(const std::string& bytes, std::size_t from, std::size_t end) {
    std::string text;
    for (std::size_t i = from; i < end && bytes[i] != 0; ++i) {
        text += static_cast<char>(bytes[i]);
    }
    return text;
}

TagHeader readTagHeader(const IndexPages& source, std::uint64_t offset) {
    const std::string h = source.read(offset, kTagHeaderSize, "a tag header");
    TagHeader tag;
    tag.root = getLe(h, 0, 4);
    tag.keyLength = getLe(h, 12, 2);
    tag.options = static_cast<unsigned char>(h[14]);
    tag.descending = getLe(h, 502, 2) != 0;
    // Lengths 1 to 240 pass; 0 and 241 are refused before the length is used to lay out keys.
    if (tag.keyLength == 0 || tag.keyLength > kMaxKeyLength) {
        throwDamaged(source.name(), "the tag header at offset " + offsetText(offset) +
                                        " gives a key length of " + std::to_string(tag.keyLength));
    }
    if ((tag.options & 0x20) == 0) {
        throwDamaged(source.name(), "the tag header at offset " + offsetText(offset) +
                                        " is not of a compact index");
    }
    // Visual FoxPro names a collating sequence other than MACHINE in the header's tail.
    for (std::size_t i = 480; i < 500; ++i) {
        // The name starts at the first capital letter found, not necessarily at 480; with none, it
        // stays empty and the tag counts as MACHINE.
        if (h[i] >= 'A' && h[i] <= 'Z') {
            tag.collationName = textAt(h, i, 500);
            break;
        }
    }
    // The expression pool: the key expression, a zero byte, the FOR expression, a zero byte.
    tag.keyExpression = textAt(h, 512, kTagHeaderSize);
    // For the key expression NAME this is 512 + 4 + 1 = 517. One that fills the pool without a
    // zero byte gives 1025, and the test below then leaves the FOR expression empty.
    const std::size_t forStart = 512 + tag.keyExpression.size() + 1;
    if (forStart < kTagHeaderSize) {
        tag.forExpression = textAt(h, forStart, kTagHeaderSize);
    }
    if ((tag.options & 0x08) != 0 && tag.forExpression.empty()) {
        tag.forExpression = ".T."; // flagged as filtered: never taken for a search
    }
    return tag;
}

// A numeric or date key counts as a double only at 8 bytes, an integer only at 4; an N key of 10
// bytes is Unknown.
KeyEncoding encodingFor(char keyType, std::size_t keyLength) {
    switch (keyType) {
    case 'C':
        return KeyEncoding::Text;
    case 'N':
    case 'D':
        return keyLength == 8 ? KeyEncoding::FoxProDouble : KeyEncoding::Unknown;
    case 'I':
        return keyLength == 4 ? KeyEncoding::FoxProInteger : KeyEncoding::Unknown;
    default:
        return KeyEncoding::Unknown;
    }
}

class CdxFile : public IndexFileReader {
public:
    CdxFile(std::shared_ptr<IndexPages> source, const std::vector<Field>& fields)
        : source_(std::move(source)) {
        // The tag directory is a tree of its own, keyed by the tags' names.
        const TagHeader directory = readTagHeader(*source_, 0);
        auto cursor = seekInTree(cdxTreePages(source_, 0, directory.keyLength, PageKeys{}),
                                 directory.root, std::string());
        while (auto entry = cursor->next()) {
            std::string name = entry->key;
            // Directory keys have a fixed length, so shorter names come back padded.
            while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) {
                name.pop_back();
            }
            const TagHeader header = readTagHeader(*source_, entry->recordNumber);
            IndexTag tag;
            tag.name = name;
            tag.keyExpression = header.keyExpression;
            tag.forExpression = header.forExpression;
            // Unique (0x01) or candidate (0x04) sets this; `options` keeps the bits that tell them
            // apart.
            tag.unique = (header.options & 0x05) != 0;
            tag.options = header.options;
            tag.descending = header.descending;
            tag.collationName = header.collationName;
            tag.collation = header.collationName.empty() || header.collationName == "MACHINE"
                                ? KeyCollation::Machine
                                : KeyCollation::Sequence;
            tag.keyLength = static_cast<int>(header.keyLength);
            tag.keyType = keyTypeFromFields(tag.keyExpression, fields);
            tag.encoding = encodingFor(tag.keyType, header.keyLength);
            tag.headerOffset = entry->recordNumber;
            tag.rootOffset = header.root;
            tags_.push_back(std::move(tag));
        }
        // The walk yields directory key order, so file order has to be restored here.
        std::stable_sort(tags_.begin(), tags_.end(), [](const IndexTag& a, const IndexTag& b) {
            return a.headerOffset < b.headerOffset;
        });
    }

    IndexFormat format() const override { return IndexFormat::FoxProCdx; }
    const std::vector<IndexTag>& tags() const override { return tags_; }

    // Passes the header's offset, not `rootOffset`, so the pages look up the current root even
    // after it moves.
    std::unique_ptr<TreePages> treePages(const IndexTag& tag, const PageKeys& keys) const override {
        return cdxTreePages(source_, tag.headerOffset, static_cast<std::size_t>(tag.keyLength),
                            keys);
    }

private:
    std::shared_ptr<IndexPages> source_;
    std::vector<IndexTag> tags_;
};

} // namespace

// Gives '?' when keyFields finds no answer, which encodingFor turns into Unknown. A key on several
// fields is taken as text whatever their types.
char keyTypeFromFields(const std::string& keyExpression, const std::vector<Field>& fields) {
    auto onFields = keyFields(keyExpression, fields);
    if (!onFields) {
        return '?';
    }
    if (onFields->size() > 1) {
        return 'C';
    }
    switch (fields[onFields->front()].type) {
    case 'C':
        return 'C';
    case 'N':
    case 'F':
        return 'N';
    case 'B':
        return 'N'; // Visual FoxPro double (dBASE's B is a memo and has no key)
    case 'I':
        return 'I';
    case 'D':
        return 'D';
    default:
        return '?';
    }
}

// Reads every tag's header before returning, so one damaged header makes the whole open throw.
std::unique_ptr<IndexFileReader> openCdx(std::shared_ptr<IndexPages> source,
                                         const std::vector<Field>& fields) {
    return std::make_unique<CdxFile>(std::move(source), fields);
}

} // namespace marbete::dbase::detail
