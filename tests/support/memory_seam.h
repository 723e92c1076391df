/*
 * Holds a file tree as one ordered map from full path to node; a folder keeps no list of its
 * children, they are found by the prefix of their paths. A test lays out its tree with put, folder
 * and link, which make missing parents themselves. The code under test then works through the
 * overridden calls, where creating something under a missing parent is refused. A refusal leaves
 * the tree as it was. File writes and tickCount step one shared counter, so times come out the
 * same in each run.
 */
#pragma once
// An in-memory file system behind the file seam, for running the profile protocol on the
// host under the sanitizers. It keeps the seam's promises (no delete, copy or read through
// a link) and otherwise behaves as Wine does where that is the danger: a link to a file
// lists as a plain file, and renaming one moves the file it points to.
#include "launcher/base/require.h"
#include "launcher/profiles/file_seam.h"

#include <map>
#include <string>
#include <vector>

namespace r3test {

// Paths are map keys compared as they stand: separated by backslashes, without a trailing one, and
// with case significant, so C:\Data and C:\data are two nodes.
class MemorySeam : public launcher::FileSeam {
public:
    using Text = launcher::Text;
    using TextView = launcher::TextView;
    // lastWrite is a reading of the seam's counter, not a calendar time; folders and links are
    // made with 0.
    struct Node {
        enum Kind { file, folder, fileLink } kind = file;
        std::string bytes;
        std::uint32_t attributes = launcher::kAttrNormal;
        std::uint64_t lastWrite = 0;
        Text target;   // fileLink only
    };
    // The sorted order matters: everything below one folder stands in one unbroken run, which
    // children relies on.
    std::map<Text, Node> nodes;

    // Test set-up, not counted as seam calls.
    void put(TextView path, const std::string& bytes) {
        makeParents(path);
        Node& n = nodes[Text(path)];
        // Replaces whatever node was there, a link included; stepping the counter gives a later
        // write a higher time.
        n = Node{Node::file, bytes, launcher::kAttrNormal, ++clock_, {}};
    }
    void folder(TextView path) {
        makeParents(path);
        nodes[Text(path)] = Node{Node::folder, {}, launcher::kAttrDirectory, 0, {}};
    }
    // The target is stored unchecked, so a dangling link is made by naming a path that has no
    // node.
    void link(TextView path, TextView target) {
        makeParents(path);
        nodes[Text(path)] = Node{Node::fileLink, {}, launcher::kAttrNormal, 0, Text(target)};
    }
    const Node* find(TextView path) const {
        auto it = nodes.find(Text(path));
        return it == nodes.end() ? nullptr : &it->second;
    }
    void erase(TextView path) {
        // The added backslash keeps siblings apart: erasing C:\a takes C:\a\x with it but leaves
        // C:\ab.
        const Text p(path), below = p + u"\\";
        for (auto it = nodes.begin(); it != nodes.end();)
            it = (it->first == p || it->first.starts_with(below)) ? nodes.erase(it) : std::next(it);
    }

    // Follows a link by one step, so a dangling one reads as file not found although its node
    // exists. For a path without a node, the error tells whether its parent folder is there.
    launcher::FileAttributes attributes(TextView path) override {
        const Node* n = find(path);
        if (!n) return {false, parentExists(path) ? launcher::kErrFileNotFound : launcher::kErrPathNotFound, 0};
        if (n->kind == Node::fileLink) {
            const Node* t = find(n->target);
            return t ? launcher::FileAttributes{true, 0, t->attributes} : launcher::FileAttributes{false, launcher::kErrFileNotFound, 0};
        }
        return {true, 0, n->attributes};
    }
    // Looks at the node itself without following it, so a dangling link still answers link.
    launcher::LinkState linkState(TextView path) override {
        const Node* n = find(path);
        if (!n) return launcher::LinkState::missing;
        return n->kind == Node::fileLink ? launcher::LinkState::link : launcher::LinkState::none;
    }
    launcher::ReadStatus readFile(TextView path, std::uint64_t limit,
                                  const std::function<void(std::string_view)>& piece) override {
        const Node* n = find(path);
        if (!n) return launcher::ReadStatus::missing;
        if (n->kind == Node::fileLink) return launcher::ReadStatus::link;
        if (n->kind != Node::file) return launcher::ReadStatus::failed;
        // A file of exactly `limit` bytes still passes. The size is checked before the first piece
        // goes out, so a refused file delivers nothing.
        if (n->bytes.size() > limit) return launcher::ReadStatus::tooLarge;
        // Two pieces, so that readers that keep only the last one are caught.
        const std::size_t half = n->bytes.size() / 2;
        // With 5 bytes the pieces hold 2 and 3; an empty file gives two empty pieces, which a
        // reader must accept.
        piece(std::string_view(n->bytes).substr(0, half));
        piece(std::string_view(n->bytes).substr(half));
        return launcher::ReadStatus::ok;
    }
    bool createFolder(TextView path) override {
        if (find(path) || !parentExists(path)) return false;
        nodes[Text(path)] = Node{Node::folder, {}, launcher::kAttrDirectory, 0, {}};
        return true;
    }
    // Does not replace: a node already at the new path, even a dangling link, makes it fail.
    // Attributes and write times travel with the nodes.
    bool move(TextView from, TextView to) override {
        const Node* n = find(from);
        if (!n || find(to) || !parentExists(to)) return false;
        // Wine renames what a file link points to, not the link.
        const Text source = n->kind == Node::fileLink ? n->target : Text(from);
        // A dangling link has nothing to move. Otherwise the link's own node stays in place and
        // dangles afterwards, because its target has gone to the new path.
        if (!find(source)) return false;
        // Collected first, since adding keys while walking the map could visit them again. Moving
        // C:\a to C:\b turns C:\a\x into C:\b followed by \x.
        std::vector<std::pair<Text, Node>> moved;
        const Text below = source + u"\\";
        for (auto& [p, node] : nodes)
            if (p == source || p.starts_with(below)) moved.emplace_back(Text(to) + p.substr(source.size()), node);
        erase(source);
        for (auto& [p, node] : moved) nodes[p] = std::move(node);
        return true;
    }
    bool copyFile(TextView from, TextView to) override {
        const Node* n = find(from);
        if (!n || n->kind != Node::file || find(to) || !parentExists(to)) return false;
        // The copy keeps attributes and write time, so a copied read-only file is refused by
        // deleteFile until setAttributes clears the bit.
        Node copy = *n;
        nodes[Text(to)] = std::move(copy);
        return true;
    }
    bool setAttributes(TextView path, std::uint32_t bits) override {
        auto it = nodes.find(Text(path));
        if (it == nodes.end() || it->second.kind != Node::file) return false;
        it->second.attributes = bits;
        return true;
    }
    bool deleteFile(TextView path) override {
        const Node* n = find(path);
        if (!n || n->kind != Node::file || (n->attributes & launcher::kAttrReadOnly)) return false;
        nodes.erase(Text(path));
        return true;
    }
    bool removeLink(TextView path) override {
        const Node* n = find(path);
        if (!n || n->kind != Node::fileLink) return false;
        nodes.erase(Text(path));
        return true;
    }
    bool removeFolder(TextView path) override {
        const Node* n = find(path);
        if (!n || n->kind != Node::folder || !children(path).empty()) return false;
        nodes.erase(Text(path));
        return true;
    }
    bool isWineHomeMount(TextView) override { return false; }
    std::optional<std::vector<launcher::FolderEntry>> list(TextView path) override {
        const Node* n = find(path);
        if (!n || n->kind != Node::folder) return std::nullopt;
        std::vector<launcher::FolderEntry> out;
        for (const Text& c : children(path)) {
            const Node& child = nodes[c];
            // A link shows its target's attributes, size and time, so a caller cannot tell it from
            // a file here and has to ask linkState.
            const Node* shown = child.kind == Node::fileLink ? find(child.target) : &child;
            // A dangling link is still listed, with its own node's values, although attributes
            // reports it as not found.
            if (!shown) shown = &child;
            out.push_back({launcher::leafOf(c), shown->attributes, shown->bytes.size(), shown->lastWrite});
        }
        return out;
    }
    std::optional<std::uint64_t> freeSpace(TextView) override { return 1ull << 40; }
    bool writeNewFile(TextView path, const std::string& bytes) override {
        if (find(path) || !parentExists(path)) return false;
        nodes[Text(path)] = Node{Node::file, bytes, launcher::kAttrNormal, ++clock_, {}};
        return true;
    }
    void writeTextAtomic(TextView target, TextView text) override {
        const Node* n = find(target);
        // Checked before anything changes, so a failed save leaves the old target as it was.
        launcher::require(parentExists(target) && (!n || n->kind != Node::folder),
                          u"Profilinformationen konnten nicht gespeichert werden.");
        // The replacing rename takes the place of a link, as MoveFileExW does.
        std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
        // The bytes are the text's 16-bit units in the host's byte order, with no mark put in
        // front: 3 units make 6 bytes.
        nodes[Text(target)] = Node{Node::file, std::move(bytes), launcher::kAttrNormal, ++clock_, {}};
    }
    // Advances on each call, so code that waits for the tick to move on does not hang.
    std::uint64_t tickCount() override { return ++clock_; }
    std::uint32_t processId() override { return 42; }

private:
    std::uint64_t clock_ = 1000;
    static Text parentPath(TextView path) { return launcher::parentOf(path); }
    // A parent that is a file or a link does not count as existing.
    bool parentExists(TextView path) const {
        const Text parent = parentPath(path);
        if (parent.size() <= 2) return true;   // the drive
        const Node* n = find(parent);
        return n && n->kind == Node::folder;
    }
    void makeParents(TextView path) {
        // Climbs from the nearest parent towards the drive: for C:\a\b\f it adds C:\a\b, then
        // C:\a. Nodes already there are left alone.
        for (Text parent = parentPath(path); parent.size() > 2; parent = parentPath(parent))
            if (!find(parent)) nodes[parent] = Node{Node::folder, {}, launcher::kAttrDirectory, 0, {}};
    }
    std::vector<Text> children(TextView path) const {
        std::vector<Text> out;
        const Text below = Text(path) + u"\\";
        // Another backslash after the prefix marks a deeper node: for C:\a, C:\a\b is taken and
        // C:\a\b\c skipped.
        for (auto it = nodes.lower_bound(below); it != nodes.end() && it->first.starts_with(below); ++it)
            if (it->first.find(u'\\', below.size()) == Text::npos) out.push_back(it->first);
        return out;
    }
};

}  // namespace r3test
