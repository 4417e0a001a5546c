#pragma once

// The captions and the messages of the error boxes, as the user reads them;
// README.md's table of error boxes explains each pair, and the tests expect
// these texts.
namespace zm::messages {

// Captions.
inline constexpr char processFailed[] = "Process failed";
inline constexpr char moduleFailed[] = "Process Failed";
inline constexpr char listingFailed[] = "CeFindAllFiles Process Failed";
inline constexpr char connectFailed[] = "CeRapiInit failed";
inline constexpr char answerFailed[] = "rapiinit failed";

// Messages.
inline constexpr char readerPresent[] =
    "I'm shutting down because there is a copy of quill.exe in this directory.  You must NOT run "
    "this installer in your Quill directory.";
inline constexpr char cannotConnect[] = "Sorry, I could not connect to your mobile device";
inline constexpr char noAnswer[] = "Sorry, I could not connect to\nyour mobile device.";
inline constexpr char cannotReadDevice[] =
    "Sorry, I can't seem to read the files on your mobile device.";
inline constexpr char cannotOpenOnDevice[] =
    "Sorry, I'm struggling to open a file on your mobile device.";
inline constexpr char cannotWritePc[] =
    "Sorry, I can't seem to write\n files to your PC. \n\nDo you have a mods.d directory where\n "
    "you put me?";
inline constexpr char cannotOpenSource[] =
    "Sorry, I can't seem able to open source/host file on PC";
inline constexpr char cannotWriteDevice[] =
    "Sorry, I can't seem able to open destination file file on your mobile device for writing";
inline constexpr char cannotReadSource[] =
    "Sorry, I can't seem able to open the source file file on your mobile device for writing";
inline constexpr char cannotReadModsD[] =
    "Sorry, I can't seem to read files in your mods.d directory.  Do you have a mods.d directory "
    "where you put me?";
inline constexpr char noDataPath[] = "Failed to make string match for DataPath=.";
inline constexpr char firstCatalogue[] =
    "Sorry, I can't seem to open the files in local mods.d directory";
inline constexpr char secondCatalogue[] =
    "Sorry, I could not open a\nfile in the mods.d directory.";
inline constexpr char cannotActivate[] = "Sorry, I could not activate\n InstallManager.";
inline constexpr char cannotReadModule[] =
    "Sorry, I can't seem to read files\nfrom your newly downloaded module.";
// The path that does not fit follows it.
inline constexpr char pathTooLong[] = "Sorry, this path is too long for me:\n";
inline constexpr char elevationDeclined[] =
    "Sorry, I could not activate\n InstallManager.\n\nIt needs administrator rights, and they were "
    "not given.";
inline constexpr char downloaderCrashed[] =
    "InstallManager did not close normally, so I have changed nothing on your mobile device.";
inline constexpr char foreignLibrary[] =
    "I'm shutting down because there is already a mods.d or modules directory here that I did "
    "not make.  Move them elsewhere, or put me in a directory of my own.";
// The path that could not be deleted follows it, then cannotDeleteAfter.
inline constexpr char cannotDeleteBefore[] =
    "Your modules are on your mobile device, but I could not delete this file here:\n";
inline constexpr char cannotDeleteAfter[] =
    "\n\nDelete mods.d and modules before you start me again.";
inline constexpr char alreadyRunning[] = "I'm already running in this directory.";

}  // namespace zm::messages
