#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

// Walking a folder a user can fill with anything: a link to "/" (and through it /proc, whose
// links lead back into the tree without making a cycle by name), a tree thousands of levels deep,
// a folder of millions of names. A walk does a bounded amount of work whatever it meets: a link
// to a folder is followed only when that folder lies inside the walked one, each folder is walked
// once (by device and inode), no deeper than the depth limit, and no more names are read than
// the entry limit. Only folders are opened, without blocking and never through a link the walk
// did not choose to follow. Never on the audio thread.
namespace platform
{
struct FolderWalkLimits
{
    int maxDepth = 0;           // levels of sub-folders walked below the folder (0: the folder alone)
    std::size_t maxEntries = 0; // names read, files and folders alike, before the walk stops
};

// One name found that is not a folder (links followed): a file, or what only looks like one.
struct FolderEntry
{
    const std::string& path; // the walked folder's path, "/" and the names down to this one
    const std::string& name;
    bool isRegularFile; // false for FIFOs, devices, sockets and dangling links
};

// A walked folder as the walk opened it. Adding, removing or renaming a name in a folder changes
// its modification time, so a list made from a walk holds while every folder's stamp does.
struct FolderStamp
{
    std::string path;
    unsigned long long device = 0, inode = 0;
    std::timespec modified {}, statusChanged {};

    bool operator== (const FolderStamp& other) const noexcept;
};

// What a walk saw and what it left out.
struct FolderWalkReport
{
    bool opened = false;            // whether the folder itself could be read
    std::size_t entriesRead = 0;    // names read
    std::size_t linksOutside = 0;   // links to folders outside the walked one: not followed
    std::size_t foldersTooDeep = 0; // folders below the depth limit: not opened
    std::size_t foldersUnreadable = 0;
    bool stoppedAtEntryLimit = false; // names were left unread
    std::vector<FolderStamp> folders; // every folder walked, the walked one first
    // A folder's names changed so shortly before the walk that a change made during it may share
    // its modification time (the file system's clock is coarse): its stamps cannot vouch for the list.
    bool changedDuringWalk = false;

    bool leftOutAnything() const noexcept { return linksOutside > 0 || foldersTooDeep > 0 || foldersUnreadable > 0 || stoppedAtEntryLimit; }

    // What was left out, in one phrase for a log line ("2 links to folders outside it, 1 folder
    // more than 8 levels down"); empty when nothing was.
    std::string describeLeftOut (const FolderWalkLimits& limits) const;
};

// Calls `visit` for every name below `folder` that is not a folder, in the order the system lists
// them; `visit` returns false to end the walk there. The folder itself may be a link.
FolderWalkReport walkFolder (const char* folder, const FolderWalkLimits& limits, const std::function<bool (const FolderEntry&)>& visit);

// Whether every folder is still the one stamped, its names unchanged: one stat a folder, nothing read.
bool foldersUnchanged (const std::vector<FolderStamp>& folders);
} // namespace platform
