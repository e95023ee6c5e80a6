// SCANLINK (libscanlink.so): the application side of a TWAIN session over
// our source manager, as exported TW_ functions.
//
// One session per process, used from the application's thread only. Every
// export leaves a status word (TW_GetErrorCode, TW_GetLastError): 0
// success; 1-9 a TWAIN return code with the source's condition beside it
// (1 with condition 6: the scanner lacks the feature); 0x8001 bad argument;
// 0x8002 out of memory; 0x8003 no source manager; 0x8004 no session or no
// open source; 0x8005 capability failure; 0x8006 file error; 0x8010 wrong
// state or system error (condition: the Windows error).
//
// Two records say what the open source can do (TwainSpec, filled when a
// source is opened after a change of source) and what the next scan will
// ask of it (TwainProperty, filled at the same moment, changed by the TW_Set
// exports and applied before each scan). Applications may read both through
// their pointers. Lengths are inches in the records, millimetres at the
// exports.
#pragma once
#include <cstdint>

#include "platform/globalmem.h"
#include "platform/window.h"
#include "twainio/twaindefs.h"

#if defined(SCANLINK_BUILD)
#define SCANLINK_API extern "C" __attribute__((visibility("default")))
#else
#define SCANLINK_API extern "C"
#endif

// Library status codes beside the TWAIN return codes.
inline constexpr uint16_t TWST_BADARG = 0x8001;
inline constexpr uint16_t TWST_NOMEMORY = 0x8002;
inline constexpr uint16_t TWST_NODSM = 0x8003;
inline constexpr uint16_t TWST_NOTOPEN = 0x8004;
inline constexpr uint16_t TWST_CAPFAIL = 0x8005;
inline constexpr uint16_t TWST_FILE = 0x8006;
inline constexpr uint16_t TWST_SYSTEM = 0x8010;

// What the open source can do. Support fields: 0 no, 1 through the standard
// capability, 129 through the model's own extension (bit 0x80: do not send
// the standard capability).
struct TwainSpec {
  double PhysicalWidth;   // inches
  double PhysicalHeight;  // inches
  int16_t SizesSupported;
  int16_t SizeCount;
  int16_t Sizes[64];  // paper-size codes
  int16_t LayoutSupported;
  int16_t ResolutionCount;
  int16_t Resolutions[32];  // dpi on both axes
  int16_t PixelTypeCount;
  int16_t PixelTypes[8];
  int16_t ColorTypeCount;
  int16_t ColorTypes[16];  // 1 bilevel, 4 grey, 8 colour
  int16_t BitDepthSupported;
  int16_t LightSourceCount;
  int16_t LightSources[12];  // 1 red, 2 green, 4 blue, 7 white, 8 infrared
  int16_t LightSourceSupported;
  int16_t ThresholdSupported, ThresholdMin, ThresholdMax;
  int16_t ContrastSupported, ContrastMin, ContrastMax;
  int16_t BrightnessSupported, BrightnessMin, BrightnessMax;
  int16_t DuplexSupported;
  int16_t FeederFlags;  // bit 0 document feeder, bit 1 flatbed as well
  int16_t IndicatorsSupported;
  int16_t ScannerType;  // 0 generic, 1-5 models
  int16_t BlackFrameSupported;
  int16_t EndorserSupported;
  int16_t FloatingThresholdSupported;
  int16_t DespeckleSupported;
  int16_t DespeckleMax;
};

// The settings of the next scan and the counters of the current one.
struct TwainProperty {
  double Left, Top, Right, Bottom;  // inches from the origin
  int16_t SourceSizeCode;  // paper size sent to the source, 0 none
  int16_t SizeCode;        // paper size chosen, 0 after a custom area
  double XResolution, YResolution;
  int16_t PixelType;
  int16_t BitDepth;
  int16_t ColorType;
  int16_t LightSource;
  int16_t Threshold;   // 0..255
  int16_t Contrast;    // -1000..1000
  int16_t Brightness;  // -1000..1000
  int16_t NumberingMode;
  double NumberingPosition;  // millimetres
  char NumberingData[21];
  int16_t BlackFrame;
  int16_t Duplex;
  int16_t ScanMode;  // bits 0-2 feed mode, 0x10 ask on empty hopper, 0x20 summary box
  int16_t Indicators;
  int16_t FloatingThreshold;
  int16_t Despeckle;
  int16_t Rotation;
  int16_t Compression;
  int16_t SizeCenter;
  char LastFileName[260];
  char NextFileName[260];
  int16_t OutputOption;
  int16_t OutputType;
  int16_t ScanPages;  // -1 all
  int16_t FeedMode;
  int16_t ShowUI;
  int16_t BlankSkip;  // per mille, 0 off
  int16_t Tatesuji;
  int16_t Deskew;
  int16_t PagesRest;
  int16_t PageCount;
  int16_t SkippedPages;
  plat::HGLOBAL Bitmap;  // DIB of the last page
  void* MultiPageTiff;   // open multi-page TIFF of the current scan, or null
};

// --- session ------------------------------------------------------------------
// Starts the session on the application's window: loads and opens the
// source manager, lists up to 32 sources sorted by ProductName (ASCII case
// swapped, so "beta" comes before "Alpha"), takes the default source.
// 1 started (or already), 0 failure: 0x8001 null window, 0x8003 no manager.
SCANLINK_API int TW_StartTwain(plat::HWND window);
// Closes source and manager. Always 0.
SCANLINK_API uint16_t TW_EndTwain();
SCANLINK_API uint16_t TW_GetScannerCount();
// Copies a source's ProductName (index -1: the current source), cut and
// terminated within `length`. 1, or 0 with 0x8001 for a bad index or a
// length below 1.
SCANLINK_API int TW_GetScannerName(int16_t index, char* buffer, uint16_t length);
// Chooses a source by index (-1 keeps the current one) or, with `user` set,
// through the manager's selection. 1 done, 0 failure.
SCANLINK_API int TW_SelectScanner(int user, int16_t index);
// Opens the current source; reads its capabilities when it changed. 1, or 0.
SCANLINK_API int TW_OpenScanner();
// Always 0.
SCANLINK_API uint16_t TW_CloseScanner();
// A copy of the current source's identity, valid until the next call.
SCANLINK_API TW_IDENTITY* TW_GetDsIdentity();
// A raw triplet to the current source: 0, or (condition << 16) | return code.
SCANLINK_API uint32_t TW_CallTwain(uint32_t dg, uint16_t dat, uint16_t msg, void* data);

// --- status word ---------------------------------------------------------------
SCANLINK_API uint16_t TW_SetErrorCode(uint16_t status, uint16_t condition);
SCANLINK_API void TW_GetErrorCode(uint16_t* status, uint16_t* condition);
// 0 fine, 1 not supported, 2 bad argument, 3 cancelled, 4 no memory, 5 no
// manager, 6 not open, 7 capability failure, 8 file error, and for TWAIN
// failures and system errors (condition << 16) | 0x8001, 0x8000 | status or 16.
SCANLINK_API uint32_t TW_GetLastError();
// The capability of the last DAT_CAPABILITY triplet that failed.
SCANLINK_API uint16_t TW_GetLastErrorCap();

// --- records -------------------------------------------------------------------
SCANLINK_API TwainSpec* TW_GetTwainSpec();
SCANLINK_API TwainProperty* TW_GetTwainProperty();
// Mode 1 (the initial one) sets Threshold 128 at every fill; 0 reads the
// source's. Answers the previous mode.
SCANLINK_API int TW_SetPropertyMode(int mode);

// --- settings: 1 stored, or 0 with 0x8001 (value not allowed) or status 1
// with condition 6 (the scanner lacks the feature) ---------------------------------
SCANLINK_API int TW_SetResolution(int32_t dpi);
SCANLINK_API int TW_SetColorType(int32_t type);
SCANLINK_API int TW_SetLightSource(int32_t code);
SCANLINK_API int TW_SetThreshold(int32_t value);
SCANLINK_API int TW_SetBrightness(int32_t value);
SCANLINK_API int TW_SetContrast(int32_t value);
SCANLINK_API int TW_SetFloatingThreshold(int32_t value);
SCANLINK_API int TW_SetDuplex(int32_t on);
SCANLINK_API int TW_SetIndicators(int32_t on);
SCANLINK_API int TW_SetBlackFrame(int32_t on);
SCANLINK_API int TW_SetScanMode(int32_t mode);
SCANLINK_API int TW_SetScanPage(int32_t pages);
SCANLINK_API int TW_SetScanSize(int32_t code);
SCANLINK_API int TW_SetScanTop(double mm);
SCANLINK_API int TW_SetScanBottom(double mm);
SCANLINK_API int TW_SetScanLeft(double mm);
SCANLINK_API int TW_SetScanRight(double mm);
SCANLINK_API int TW_SetSizeCenter(int32_t on);
SCANLINK_API int TW_SetRotation(int32_t rotation);
SCANLINK_API int TW_SetCompression(int32_t code);
SCANLINK_API int TW_SetBlankSkip(int32_t per_mille);
SCANLINK_API int TW_SetDeskew(int32_t on);
SCANLINK_API int TW_SetDespeckle(int32_t level);
SCANLINK_API int TW_SetTatesuji(int32_t on);

// --- reading settings back: writes the value (when `out` is not null),
// status 0, and answers it ---------------------------------------------------------
SCANLINK_API int16_t TW_GetNowResolution(int16_t* out);
SCANLINK_API int16_t TW_GetNowColorType(int16_t* out);
SCANLINK_API int16_t TW_GetNowLightSource(int16_t* out);
SCANLINK_API int16_t TW_GetNowThreshold(int16_t* out);
SCANLINK_API int16_t TW_GetNowBrightness(int16_t* out);
SCANLINK_API int16_t TW_GetNowContrast(int16_t* out);
SCANLINK_API int16_t TW_GetNowFloatingThreshold(int16_t* out);
SCANLINK_API int16_t TW_GetNowScanMode(int16_t* out);
SCANLINK_API int16_t TW_GetNowScanPage(int16_t* out);
SCANLINK_API int16_t TW_GetNowScanSize(int16_t* out);
SCANLINK_API double TW_GetNowScanTop(double* mm);
SCANLINK_API double TW_GetNowScanBottom(double* mm);
SCANLINK_API double TW_GetNowScanLeft(double* mm);
SCANLINK_API double TW_GetNowScanRight(double* mm);
SCANLINK_API int16_t TW_GetNowSizeCenter(int16_t* out);
SCANLINK_API int16_t TW_GetNowRotation(int16_t* out);
SCANLINK_API int16_t TW_GetNowCompression(int16_t* out);
SCANLINK_API int16_t TW_GetNowBlankSkip(int16_t* out);
SCANLINK_API int16_t TW_GetNowDeskew(int16_t* out);
SCANLINK_API int16_t TW_GetNowDespeckle(int16_t* out);
SCANLINK_API int16_t TW_GetNowTatesuji(int16_t* out);
SCANLINK_API int16_t TW_GetNowPageCount(int16_t* out);
SCANLINK_API int16_t TW_GetNowPageRest(int16_t* out);
SCANLINK_API int16_t TW_GetNowSkippedPage(int16_t* out);
// Asks the source at once: 1 sheets in the feeder, 2 empty, 0 unknown
// (0x8004 without an open source).
SCANLINK_API int16_t TW_GetNowFeederLoaded(int16_t* out);

// --- what the source can do: lists copy up to `maximum` entries and answer
// the number copied; Cnt answers the count; List one entry (0x8001 and 0 for
// a bad index) ----------------------------------------------------------------------
SCANLINK_API double TW_CapPhysicalWidth(double* mm);
SCANLINK_API double TW_CapPhysicalHeight(double* mm);
SCANLINK_API int16_t TW_CapSupportedSizes(int16_t* list, int16_t* count, int16_t maximum);
SCANLINK_API int16_t TW_CapSupportedSizeCnt();
SCANLINK_API int16_t TW_CapSupportedSizeList(int16_t index);
SCANLINK_API int16_t TW_CapResolution(int16_t* list, int16_t* count, int16_t maximum);
SCANLINK_API int16_t TW_CapResolutionCnt();
SCANLINK_API int16_t TW_CapResolutionList(int16_t index);
SCANLINK_API int16_t TW_CapColorType(int16_t* list, int16_t* count, int16_t maximum);
SCANLINK_API int16_t TW_CapColorTypeCnt();
SCANLINK_API int16_t TW_CapColorTypeList(int16_t index);
SCANLINK_API int16_t TW_CapLightSource(int16_t* list, int16_t* count, int16_t maximum);
SCANLINK_API int16_t TW_CapLightSourceCnt();
SCANLINK_API int16_t TW_CapLightSourceList(int16_t index);
// Flags: duplex and black frame 0 unsupported, 1 on, 2 off; indicators 0
// when supported and off, else 1; numbering mode 1 with an endorser.
SCANLINK_API int16_t TW_CapDuplex(int16_t* out);
SCANLINK_API int16_t TW_CapBlackFrame(int16_t* out);
SCANLINK_API int16_t TW_CapIndicators(int16_t* out);
SCANLINK_API int16_t TW_CapNumberingMode(int16_t* out);

// --- pages ---------------------------------------------------------------------
// One page in transit from the source to its file. `hDib` is a packed DIB in
// global memory (header, palette, rows bottom-up in whole 32-bit words);
// post-processing may replace it. `Duplex` is TwainProperty.Duplex, or 0
// when the source's own user interface is shown.
struct TwainTransfer {
  plat::HGLOBAL hDib;
  TW_IMAGELAYOUT* Layout;
  TW_IMAGEINFO* Info;
  int32_t Duplex;
};

// The page state: a 32-bit word, 0 when a page starts; a callback or an
// image step that sets it non-zero skips the page (no file, counted in
// SkippedPages).
using TwainPageState = uint32_t;

// Called with the page before the image steps; a non-zero result ends the
// page (the DIB is freed) and the scan with that status.
using TwainPagePreProc = uint16_t (*)(TwainTransfer* transfer, TwainProperty* property, TwainSpec* spec,
                                      TwainPageState* state);

// Writes the packed DIB in `dib` as a BMP file at `path`, replacing a file
// there: a 14-byte file header, then the block's header, palette and rows as
// they are (neither completed nor normalised; sizes left 0 count as 2^bits
// colours below 24 bits and whole rows). 1 written; 0 with 0x8001 for a
// null argument or a DIB that does not fit its block, 0x8002 when the block
// cannot be locked for lack of memory, 0x8006 (condition: the Windows
// error) when the file cannot be written, which then leaves no file.
SCANLINK_API int TW_SaveBMP(const char* path, plat::HGLOBAL dib);

// --- numbering -------------------------------------------------------------------
// The numbering string (NumberingData) is a prefix and a five-digit counter
// from 00000 to 65535, written into each TIFF page as "OPALITH#" and the
// string while NumberingMode is above 0, and advanced after each sheet.
// 0 off, 1 in the TIFF pages, 2 also printed by the endorser (1 without
// one). 1, or 0 with 0x8001 for another value.
SCANLINK_API int TW_SetNumberingMode(int32_t mode);
SCANLINK_API int16_t TW_GetNowNumberingMode(int16_t* out);
// Keeps at most 20 bytes of `text` and makes it end in a counter (00001
// added, or put in place of a last five bytes that are not all digits,
// never cutting a double-byte character). Null or empty turns numbering
// off. Always 1.
SCANLINK_API int TW_SetNumberingData(const char* text);
// Copies NumberingData, cut at `length` - 1 bytes and terminated. 1, or 0
// with 0x8001 for a null buffer or a length below 1 (nothing written).
SCANLINK_API int TW_GetNowNumberingData(char* buffer, uint16_t length);
// Where the endorser prints, 0 to below 420 millimetres. 1; 0 with 0x8001
// outside, or status 1 / condition 6 without an endorser.
SCANLINK_API int TW_SetNumberingPosition(double mm);
SCANLINK_API double TW_GetNowNumberingPosition(double* mm);

// --- scanning ----------------------------------------------------------------------
// Called after each page that was not skipped, and once at the end of every
// run that got past the output check and the settings.
using TwainDoneFunc = void (*)();

// Scans the source's pages inside the call, pumping the calling thread's
// messages (the application's windows are served meanwhile). `type`: low
// byte the output, 0 one multi-page TIFF at `path`, 1 one TIFF per page, 16
// one BMP per page (the pages after the first named by a four-digit counter
// before the ending: a.tif, a0001.tif, ...), 128 none (the last page's DIB
// is kept); high byte 1 refuses an existing path (bit 0x10 ignored).
// Each page is checked, completed and normalised (bilevel bit 1 black, a
// grey ramp with 0 white), shown to the PagePreProc, post-processed and
// saved. 1 when the run completed; 0 with the status: 0x8004 no open
// source; 0x8001 a bad type, a path too long for the name fields (259
// bytes, 255 for files per page) or one that cannot be made; 0x8006 the
// path exists and the option refuses it; a settings or transfer failure;
// 3 cancelled (TW_ScanCancel or the source); 0x8006, 0x8002 or 0x8010 a
// page that could not be saved (the pages before it stay).
SCANLINK_API int TW_ScantoFile(const char* path, int32_t type, int32_t show_ui);
// As TW_ScantoFile with output 128 (no file).
SCANLINK_API int TW_ScantoMem(int32_t show_ui);
// Ends the run at the end of the current page (call it from PagePreProc or
// PageDoneFunc); the source's other pages are discarded. Always 1.
SCANLINK_API int TW_ScanCancel();
// Each answers the previous callback (null at first).
SCANLINK_API TwainDoneFunc TW_SetPageDoneFunc(TwainDoneFunc f);
SCANLINK_API TwainDoneFunc TW_SetAllDoneFunc(TwainDoneFunc f);
SCANLINK_API TwainPagePreProc TW_SetPagePreProc(TwainPagePreProc f);
// The last saved page's DIB, the library's: valid until the next page,
// TW_DeleteBitmap or TW_EndTwain. Null when none.
SCANLINK_API plat::HGLOBAL TW_GetBitmapHandle();
SCANLINK_API int TW_DeleteBitmap();
// Copies the last file written, cut at `length` - 1 bytes and terminated.
// 1, or 0 with 0x8001 for a null buffer or a length below 1.
SCANLINK_API int TW_GetLastFileName(char* buffer, uint16_t length);

// --- scanner types and model extensions -----------------------------------------
// Types: 0 generic; 1 Vesk; 2 Palvine; 3 FENN driver; 4 DR3020; 5 DR3020 with
// a black frame. A source is typed by the first known-scanner row whose name
// begins its ProductName; the registry value KnownScanner ("type:name;...")
// under HKEY_LOCAL_MACHINE\SOFTWARE\Korvant\Quorrel\SCANLINK replaces the
// first row of a type or fills an empty row.
// Writes ScannerType; status 0; answers it.
SCANLINK_API int16_t TW_GetScannerType(int16_t* out);
// Forces the type of the next source opened (0: looked up again); reset by
// TW_StartTwain. Answers the status: 0, or 0x8001 outside 0..5.
SCANLINK_API uint16_t TW_SetScannerType(int32_t type);
// Type-1 settings: 1 stored; 0 with status 1 / condition 6 on another type,
// or 0x8001 out of range (gamma 0..3, threshold 0..7, feed mode and trace
// 0..2). Filter, smoothing, gamma, threshold and preread are kept for the
// application only.
SCANLINK_API int TW_SetAuto1Filter(int32_t on);
SCANLINK_API int TW_SetAuto1Smoothing(int32_t on);
SCANLINK_API int TW_SetAuto1Gamma(int32_t value);
SCANLINK_API int TW_SetAuto1Threshold(int32_t value);
SCANLINK_API int TW_SetExtFeedmode(int32_t value);
SCANLINK_API int TW_SetExtTrace(int32_t value);
SCANLINK_API int TW_SetExtPreread(int32_t value);
// With unload on, each sheet is unloaded by command after it is scanned.
SCANLINK_API int TW_SetExtUnload(int32_t value);
SCANLINK_API int16_t TW_GetNowAuto1Filter(int16_t* out);
SCANLINK_API int16_t TW_GetNowAuto1Smoothing(int16_t* out);
SCANLINK_API int16_t TW_GetNowAuto1Gamma(int16_t* out);
SCANLINK_API int16_t TW_GetNowAuto1Threshold(int16_t* out);
SCANLINK_API int16_t TW_GetNowExtFeedmode(int16_t* out);
SCANLINK_API int16_t TW_GetNowExtPreread(int16_t* out);
SCANLINK_API int16_t TW_GetNowExtUnload(int16_t* out);
SCANLINK_API int16_t TW_GetNowExtTrace(int16_t* out);
// Sends the unload command; answers status 0.
SCANLINK_API uint16_t TW_ExtUnload();

// --- endorser --------------------------------------------------------------------
// The endorser records of types 1 and 3: 64 bytes each, the library's,
// which applications may change through the pointer. Byte layout:
//   +2 u16, +6..+9, +10 u32, +18..+21   copied into the endorser block
//   +22 u8      non-zero: the block carries the text's length
//   +23 text    the printed text's format: the first "%s" takes the
//               numbering prefix (letters upper-cased, other bytes '+'),
//               "%%" gives "%", all else is copied; at most 40 bytes result
// Type 1 starts as 01 00 at +2, 1 0 0 1 at +6, 0 0 0 1 at +18, "%s%%05d";
// type 3 as 0 at +2, 0 0 0 1 at +6, 1 at +22, "%s%%05ud".
SCANLINK_API uint8_t* TW_GetVeskEndorsorDefault();
SCANLINK_API uint8_t* TW_GetFENNEndorsorDefault();
// Type 1 with unload on: `text` (at most 39 bytes) is printed once as the
// next sheet is unloaded (a text without a five-digit counter is printed
// whole from counter 0); empty or null clears it. 1; 0 with status 1 /
// condition 6 on another type.
SCANLINK_API int TW_ForceNumbering(const char* text);
