#pragma once
// Hand-made .qix files for tests of the index check: trees whose bytes all
// hold together but whose record numbers, subtree sizes or depth are hostile,
// as a searcher that trusts the index would take them.

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace handindex {

// A node of a hand-made index; `below` replaces the size of its subtree
// that its subnodes' bytes give.
struct HandNode {
    std::vector<int> ids;
    std::vector<HandNode> subnodes;
    std::optional<std::uint32_t> below;
};

inline void AppendIndexInt(QByteArray& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>(value >> 8 * i & 0xff);
}

inline QByteArray HandNodeBytes(const HandNode& node)
{
    QByteArray subtree;
    for (const HandNode& subnode : node.subnodes)
        subtree += HandNodeBytes(subnode);
    QByteArray bytes;
    AppendIndexInt(bytes, node.below.value_or(static_cast<std::uint32_t>(subtree.size())));
    for (const double edge : {-10.0, -10.0, 100.0, 100.0}) // every box holds the whole grid
        bytes.append(reinterpret_cast<const char*>(&edge), sizeof edge);
    AppendIndexInt(bytes, static_cast<std::uint32_t>(node.ids.size()));
    for (const int id : node.ids)
        AppendIndexInt(bytes, static_cast<std::uint32_t>(id));
    AppendIndexInt(bytes, static_cast<std::uint32_t>(node.subnodes.size()));
    return bytes + subtree;
}

// A little-endian index of `records` shapes with that tree.
inline QByteArray HandIndex(int records, const HandNode& root)
{
    QByteArray bytes("SQT\x01\x01\0\0\0", 8);
    AppendIndexInt(bytes, static_cast<std::uint32_t>(records));
    AppendIndexInt(bytes, 4);
    return bytes + HandNodeBytes(root);
}

inline std::vector<int> IdRange(int first, int last)
{
    std::vector<int> ids;
    for (int id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

// Records 0 to 28 in the root and 29 in a node `level` levels below it.
inline HandNode ChainTo(int level)
{
    HandNode node{{29}, {}, {}};
    for (int i = 1; i < level; ++i)
        node = HandNode{{}, {node}, {}};
    return HandNode{IdRange(0, 28), {node}, {}};
}

// Every hostile tree of an index of 30 records, by name: each would make a
// search find the wrong records or miss some.
struct HostileTree {
    const char* name;
    HandNode tree;
};

// A sound tree of 30 records: a root and two leaves.
inline HandNode TwoLeavesOf30()
{
    return HandNode{IdRange(0, 14), {{IdRange(15, 22), {}, {}}, {IdRange(23, 29), {}, {}}}, {}};
}

inline std::vector<HostileTree> HostileTreesOf30()
{
    const HandNode twoLeaves = TwoLeavesOf30();
    HandNode rootSizeShort = twoLeaves;
    rootSizeShort.below = 2 * 44 + 4 * 15 - 44;
    HandNode leafWithASize = twoLeaves;
    leafWithASize.subnodes[0].below = 44 + 4 * 7;
    HandNode sizePastTheEnd = twoLeaves;
    sizePastTheEnd.below = 0xFFFFFF00u;
    const auto rootHolding = [](std::vector<int> ids) { return HandNode{std::move(ids), {}, {}}; };
    std::vector<int> twice = IdRange(0, 28);
    twice.push_back(0);
    std::vector<int> pastTheLast = IdRange(0, 28);
    pastTheLast.push_back(30);
    std::vector<int> negative = IdRange(0, 28);
    negative.push_back(-1);
    return {
        {"a_million_copies_of_record_0", rootHolding(std::vector<int>(1000000, 0))},
        {"a_record_twice", rootHolding(twice)},
        {"a_record_past_the_last", rootHolding(pastTheLast)},
        {"a_negative_record", rootHolding(negative)},
        {"a_record_left_out", rootHolding(IdRange(0, 28))},
        {"subtree_size_past_the_end", sizePastTheEnd},
        {"subtree_size_short_of_its_subnodes", rootSizeShort},
        {"leaf_with_a_subtree_size", leafWithASize},
        {"node_deeper_than_searching_reads", ChainTo(33)},
    };
}

} // namespace handindex
