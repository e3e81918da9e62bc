// SPDX-License-Identifier: MIT
#pragma once

#include <array>

namespace client {

/// The picture set both file panes draw from. Folder pictures come in closed/open pairs; every
/// other value is a file category chosen by IconForExt.
enum class Picture : int {
    None = 0,
    Folder = 1,
    FolderOpen = 2,
    ProtectedFolderOpen = 5,
    ProtectedFolder = 6,
    OtherFolderOpen = 7,
    OtherFolder = 8,

    HelpFile = 10,
    Fax,
    Message,
    CommandProgram,
    WebPage,
    Link,
    Text,
    Archive,
    WordProcessor,
    Image,
    Video,
    Sound,
    BasSource,
    CppSource,
    CSource,
    Library,
    ClassFile,
    RegistryFile,
    Program,
    ProjectFile,
    CustomControl,
    WriteDocument,
    OtherFile,
};

/// Every category, folders first.
inline constexpr std::array<Picture, 29> AllPictures{
    Picture::Folder,        Picture::FolderOpen,     Picture::ProtectedFolder, Picture::ProtectedFolderOpen,
    Picture::OtherFolder,   Picture::OtherFolderOpen, Picture::HelpFile,       Picture::Fax,
    Picture::Message,       Picture::CommandProgram, Picture::WebPage,         Picture::Link,
    Picture::Text,          Picture::Archive,        Picture::WordProcessor,   Picture::Image,
    Picture::Video,         Picture::Sound,          Picture::BasSource,       Picture::CppSource,
    Picture::CSource,       Picture::Library,        Picture::ClassFile,       Picture::RegistryFile,
    Picture::Program,       Picture::ProjectFile,    Picture::CustomControl,   Picture::WriteDocument,
    Picture::OtherFile,
};

/// True for the six folder pictures; an entry is a folder exactly when it shows one of them.
constexpr bool isFolderPicture(Picture p)
{
    switch (p) {
    case Picture::Folder:
    case Picture::FolderOpen:
    case Picture::ProtectedFolder:
    case Picture::ProtectedFolderOpen:
    case Picture::OtherFolder:
    case Picture::OtherFolderOpen:
        return true;
    default:
        return false;
    }
}

/// The open picture that goes with a closed folder picture (the picture itself otherwise).
constexpr Picture openPictureOf(Picture p)
{
    switch (p) {
    case Picture::Folder:
        return Picture::FolderOpen;
    case Picture::ProtectedFolder:
        return Picture::ProtectedFolderOpen;
    case Picture::OtherFolder:
        return Picture::OtherFolderOpen;
    default:
        return p;
    }
}

} // namespace client
