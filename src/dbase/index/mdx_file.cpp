/*
 * Reads the directory of an .mdx file: the page size and tag table from the file header, then one
 * header per tag. All of this happens in the constructor, which checks sizes before they are used
 * for offsets, so one damaged tag header makes opening the whole file fail. Afterwards the tag
 * list does not change, and treePages() passes a tag's header offset and key length, with the
 * file's page size, to the code that reads and writes its tree.
 */
#include "dbase/index/mdx_file.h"

#include "dbase/format/byte_order.h"

namespace marbete::dbase::detail {
namespace {

constexpr std::uint64_t kBlock = 512;
constexpr std::size_t kTagTable = 544;
constexpr std::size_t kMaxTags = 48;
constexpr std::size_t kTagHeaderSize = 512;

// Stops at the first zero byte or after `length` bytes. The caller must make sure that the whole
// range lies inside `bytes`.
std::string textAt(const std::string& bytes, std::size_t from, std::size_t length) {
    std::string text;
    for (std::size_t i = from; i < from + length && bytes[i] != 0; ++i) {
        text += bytes[i];
    }
    return text;
}

class MdxFile : public IndexFileReader {
public:
    explicit MdxFile(std::shared_ptr<IndexPages> source) : source_(std::move(source)) {
        const std::string header = source_->read(0, kTagTable, "the file header");
        pageSize_ = getLe(header, 22, 2);
        const std::size_t entryLength = static_cast<unsigned char>(header[26]);
        const std::size_t tagsInUse = getLe(header, 28, 2);
        if (pageSize_ < kBlock || pageSize_ > 32 * kBlock || pageSize_ % kBlock != 0) {
            throwDamaged(source_->name(),
                         "the header gives a page size of " + std::to_string(pageSize_));
        }
        // Each entry must be long enough for the 4-byte block number and the 11 name bytes read
        // from it below.
        if (entryLength < 21 || tagsInUse > kMaxTags) {
            throwDamaged(source_->name(), "the header's tag table is impossible");
        }
        const std::string table =
            source_->read(kTagTable, entryLength * tagsInUse, "the tag table");
        for (std::size_t t = 0; t < tagsInUse; ++t) {
            const std::size_t entry = t * entryLength;
            tags_.push_back(readTag(static_cast<std::uint32_t>(getLe(table, entry)),
                                    textAt(table, entry + 4, 11)));
        }
    }

    IndexFormat format() const override { return IndexFormat::DBase4Mdx; }
    const std::vector<IndexTag>& tags() const override { return tags_; }

    // The pages object shares ownership of the file, so it can outlive this reader.
    std::unique_ptr<TreePages> treePages(const IndexTag& tag, const PageKeys& keys) const override {
        return mdxTreePages(source_, tag.headerOffset, static_cast<std::size_t>(tag.keyLength),
                            pageSize_, keys);
    }

private:
    // Entries are the 4-byte number and the key, rounded up to a multiple of 4.
    static std::size_t itemLength(const IndexTag& tag) {
        // For example, a 10-byte key gives 14 bytes, rounded up to 16; an 8-byte key needs exactly
        // 12.
        return (static_cast<std::size_t>(tag.keyLength) + 4 + 3) / 4 * 4;
    }

    // Turns one tag header into an IndexTag. Block numbers are multiplied in 64 bits, so a large
    // one does not wrap round.
    IndexTag readTag(std::uint32_t headerBlock, std::string name) const {
        IndexTag tag;
        tag.name = std::move(name);
        tag.headerOffset = headerBlock * kBlock;
        const std::string h = source_->read(tag.headerOffset, kTagHeaderSize, "a tag header");
        const std::string where = "the header of tag " + tag.name;
        tag.rootOffset = getLe(h, 0) * kBlock;
        const unsigned keyFormat = static_cast<unsigned char>(h[8]);
        tag.keyType = h[9];
        tag.keyLength = static_cast<int>(getLe(h, 12, 2));
        const std::size_t storedItemLength = getLe(h, 18, 2);
        tag.descending = (keyFormat & 0x08) != 0;
        // Uniqueness can be marked in either of two places; `options` is given the 0x40 bit in
        // both cases.
        tag.unique = (keyFormat & 0x40) != 0 || h[23] != 0;
        tag.options = keyFormat | (h[23] != 0 ? 0x40 : 0);
        tag.keyExpression = textAt(h, 24, 220);
        if (h[245] != 0) {
            tag.forExpression = textAt(h, 246, kTagHeaderSize - 246);
            if (tag.forExpression.empty() || tag.forExpression.front() < ' ') {
                tag.forExpression = ".T."; // filtered; never taken for a search
            }
        }
        // The stored entry length must equal the computed one, because the tree pages work out
        // entry positions from the key length alone. The last test makes room for the 8 bytes
        // before the entries, one entry and the block number after it.
        if (tag.keyLength <= 0 || tag.keyLength > 100 || storedItemLength != itemLength(tag) ||
            8 + itemLength(tag) + 4 > pageSize_) {
            throwDamaged(source_->name(), where + " gives a key length of " +
                                              std::to_string(tag.keyLength) + " and entries of " +
                                              std::to_string(storedItemLength) + " bytes");
        }
        switch (tag.keyType) {
        case 'C':
            tag.encoding = KeyEncoding::Text;
            break;
        case 'N':
        case 'F':
            tag.keyType = 'N';
            // A numeric key of another length keeps its tag, with the encoding marked Unknown,
            // instead of making the file unreadable. Type F is listed as N from here on.
            tag.encoding = tag.keyLength == 12 ? KeyEncoding::DBaseBcd : KeyEncoding::Unknown;
            break;
        case 'D':
            tag.encoding = tag.keyLength == 8 ? KeyEncoding::DBaseJulianDate : KeyEncoding::Unknown;
            break;
        default:
            throwDamaged(source_->name(), where + " gives an unknown key type");
        }
        return tag;
    }

    std::shared_ptr<IndexPages> source_;
    std::size_t pageSize_ = 1024;
    std::vector<IndexTag> tags_;
};

} // namespace

std::unique_ptr<IndexFileReader> openMdx(std::shared_ptr<IndexPages> source) {
    return std::make_unique<MdxFile>(std::move(source));
}

} // namespace marbete::dbase::detail
