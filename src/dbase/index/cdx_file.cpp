#include "dbase/index/cdx_file.h"

#include "dbase/byte_order.h"
#include "dbase/index/index_key.h"
#include "dbase/index/index_tag_choice.h"

#include <algorithm>

namespace marbete::dbase::detail {
namespace {

constexpr std::size_t kPageSize = 512;
constexpr std::size_t kHeaderSize = 1024;
constexpr std::size_t kLeafHeader = 24;
constexpr std::size_t kBranchHeader = 12;
constexpr std::size_t kMaxKeyLength = 240;

std::string offsetText(std::uint64_t offset) {
    return std::to_string(offset);
}

class CdxNodeReader : public IndexNodeReader {
public:
    CdxNodeReader(std::shared_ptr<IndexPages> source, std::size_t keyLength, KeyEncoding encoding,
                  bool descending)
        : source_(std::move(source)), keyLength_(keyLength), encoding_(encoding),
          descending_(descending) {}

    IndexNode readNode(std::uint64_t ref) const override {
        const std::string bytes = source_->read(ref, kPageSize, "an index page");
        const auto* page = reinterpret_cast<const unsigned char*>(bytes.data());
        const unsigned attributes = le16(page);
        const std::size_t count = le16(page + 2);
        IndexNode node;
        node.leaf = (attributes & 0x02) != 0;
        if (attributes > 7) { // 1 root, 2 leaf; Visual FoxPro also sets 4
            damaged(ref, "has unknown attributes " + std::to_string(attributes));
        }
        node.keys.reserve(count);
        node.refs.reserve(count);
        if (node.leaf) {
            readLeaf(page, count, ref, node);
        } else {
            readBranch(page, count, ref, node);
        }
        return node;
    }

    int compare(std::string_view a, std::string_view b) const override {
        const int c = compareKeys(encoding_, a, b);
        return descending_ ? -c : c;
    }

    std::uint64_t pageBudget() const override { return source_->size() / kPageSize + 16; }
    const std::string& fileName() const override { return source_->name(); }

private:
    [[noreturn]] void damaged(std::uint64_t ref, const std::string& what) const {
        throwDamaged(source_->name(), "the page at offset " + offsetText(ref) + " " + what);
    }

    void readBranch(const unsigned char* page, std::size_t count, std::uint64_t ref,
                    IndexNode& node) const {
        const std::size_t entry = keyLength_ + 8;
        if (kBranchHeader + count * entry > kPageSize) {
            damaged(ref, "claims " + std::to_string(count) + " keys, more than it can hold");
        }
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char* e = page + kBranchHeader + i * entry;
            node.keys.emplace_back(reinterpret_cast<const char*>(e), keyLength_);
            node.refs.push_back(be32(e + keyLength_ + 4));
        }
    }

    void readLeaf(const unsigned char* page, std::size_t count, std::uint64_t ref,
                  IndexNode& node) const {
        const std::uint32_t recordMask = le32(page + 14);
        const unsigned duplicateMask = page[18];
        const unsigned trailingMask = page[19];
        const unsigned recordBits = page[20];
        const unsigned duplicateBits = page[21];
        const unsigned trailingBits = page[22];
        const std::size_t entryBytes = page[23];
        if (entryBytes == 0 || entryBytes > 8 ||
            recordBits + duplicateBits + trailingBits > entryBytes * 8 || recordBits > 32 ||
            kLeafHeader + count * entryBytes > kPageSize) {
            damaged(ref, "has an impossible leaf layout");
        }
        const char fill =
            encoding_ == KeyEncoding::Text || encoding_ == KeyEncoding::Unknown ? ' ' : '\0';
        std::size_t keyEnd = kPageSize; // the keys' bytes are stacked down from the page's end
        std::string previous;
        for (std::size_t i = 0; i < count; ++i) {
            std::uint64_t packed = 0;
            const unsigned char* e = page + kLeafHeader + i * entryBytes;
            for (std::size_t b = entryBytes; b-- > 0;) {
                packed = packed << 8 | e[b];
            }
            const std::uint64_t record = packed & recordMask;
            const std::size_t duplicates = (packed >> recordBits) & duplicateMask;
            const std::size_t trailing = (packed >> (recordBits + duplicateBits)) & trailingMask;
            if (duplicates > previous.size() || duplicates + trailing > keyLength_) {
                damaged(ref, "has a key that does not fit its length");
            }
            const std::size_t fresh = keyLength_ - duplicates - trailing;
            if (fresh > keyEnd - (kLeafHeader + count * entryBytes)) {
                damaged(ref, "has keys that overrun its entries");
            }
            keyEnd -= fresh;
            std::string key = previous.substr(0, duplicates);
            key.append(reinterpret_cast<const char*>(page + keyEnd), fresh);
            key.append(trailing, fill);
            node.keys.push_back(key);
            node.refs.push_back(record);
            previous = std::move(key);
        }
    }

    std::shared_ptr<IndexPages> source_;
    std::size_t keyLength_;
    KeyEncoding encoding_;
    bool descending_;
};

struct TagHeader {
    std::uint64_t root = 0;
    std::size_t keyLength = 0;
    unsigned options = 0;
    bool descending = false;
    std::string collationName;
    std::string keyExpression;
    std::string forExpression;
};

std::string textAt(const std::string& bytes, std::size_t from, std::size_t end) {
    std::string text;
    for (std::size_t i = from; i < end && bytes[i] != 0; ++i) {
        text += static_cast<char>(bytes[i]);
    }
    return text;
}

TagHeader readTagHeader(const IndexPages& source, std::uint64_t offset) {
    const std::string h = source.read(offset, kHeaderSize, "a tag header");
    TagHeader tag;
    tag.root = getLe(h, 0, 4);
    tag.keyLength = getLe(h, 12, 2);
    tag.options = static_cast<unsigned char>(h[14]);
    tag.descending = getLe(h, 502, 2) != 0;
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
        if (h[i] >= 'A' && h[i] <= 'Z') {
            tag.collationName = textAt(h, i, 500);
            break;
        }
    }
    // The expression pool: the key expression, a zero byte, the FOR expression, a zero byte.
    tag.keyExpression = textAt(h, 512, kHeaderSize);
    const std::size_t forStart = 512 + tag.keyExpression.size() + 1;
    if (forStart < kHeaderSize) {
        tag.forExpression = textAt(h, forStart, kHeaderSize);
    }
    if ((tag.options & 0x08) != 0 && tag.forExpression.empty()) {
        tag.forExpression = ".T."; // flagged as filtered: never taken for a search
    }
    return tag;
}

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
        const TagHeader directory = readTagHeader(*source_, 0);
        auto directoryReader =
            std::make_shared<CdxNodeReader>(source_, directory.keyLength, KeyEncoding::Text, false);
        auto cursor = seekInTree(directoryReader, directory.root, std::string());
        while (auto entry = cursor->next()) {
            std::string name = entry->key;
            while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) {
                name.pop_back();
            }
            const TagHeader header = readTagHeader(*source_, entry->recordNumber);
            IndexTag tag;
            tag.name = name;
            tag.keyExpression = header.keyExpression;
            tag.forExpression = header.forExpression;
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
        std::stable_sort(tags_.begin(), tags_.end(), [](const IndexTag& a, const IndexTag& b) {
            return a.headerOffset < b.headerOffset;
        });
    }

    IndexFormat format() const override { return IndexFormat::FoxProCdx; }
    const std::vector<IndexTag>& tags() const override { return tags_; }

    std::unique_ptr<IndexCursor> seek(const IndexTag& tag, std::string target) const override {
        auto reader = std::make_shared<CdxNodeReader>(
            source_, static_cast<std::size_t>(tag.keyLength), tag.encoding, tag.descending);
        return seekInTree(std::move(reader), tag.rootOffset, std::move(target));
    }

private:
    std::shared_ptr<IndexPages> source_;
    std::vector<IndexTag> tags_;
};

} // namespace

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

std::unique_ptr<IndexFileReader> openCdx(std::shared_ptr<IndexPages> source,
                                         const std::vector<Field>& fields) {
    return std::make_unique<CdxFile>(std::move(source), fields);
}

} // namespace marbete::dbase::detail
