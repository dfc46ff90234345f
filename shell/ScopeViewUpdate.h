// Firmware update preparation: copies the update files from the USB stick to NAND flash
// under the names the boot launcher applies, replaces the FPGA image when the stick
// brings a new one, tells the user and reboots; and the serial-number checks that choose
// the file variants.
//
// Threads: PrepareUpdateThread runs on a thread of its own; the scope view's
// m_bFirmwareUpdate is the only coordination (the cancel action clears it, the copy
// polls it after every chunk).
#pragma once
#include <optional>
#include <string>
#include <string_view>

// Message ids (caption 3206 "Firmware Update").
constexpr unsigned kUpdateCaption = 3206;
constexpr unsigned kUpdateCancelled = 3100;
constexpr unsigned kUpdateCopyFailed = 3101;
constexpr unsigned kUpdateFirmwareFailed = 3102;
constexpr unsigned kUpdateKernelFailed = 3103;
constexpr unsigned kUpdateBothCopied = 3108;
constexpr unsigned kUpdateFirmwareCopied = 3109;
constexpr unsigned kUpdateKernelCopied = 3110;

// Serial digits from which boards take the "ATN" firmware package.
constexpr long kNewBoardSerial = 52330000;

// The whole preparation; returns 0.
int PrepareUpdateThread();
// Copies in 4096-byte chunks: 0 copied whole, 1 stopped because the update was
// cancelled, -1 a file could not be opened, read or written.
int CopyFileWithCFile(std::string_view source, std::string_view destination);
// 1 when the unit's serial digits are below 52330000.
int IsOldBoardSerial();

// The unit's serial number: the first 10 characters of "\Nand Flash\SysInfo.txt", two
// letters and eight digits; nullopt when the file is missing, short or malformed.
std::optional<std::string> ReadUnitSerial();
