/*
 * plaintx.h - the host interface of the plaintx plain-text import filter.
 *
 * A host loads the module (dlopen), resolves the six upper-case entry points
 * by name, and drives one import as:
 *
 *     GETFILTERINFO(2, ...)            -> 1 when the filter serves version 2
 *     OPENTEXTIMPORT(&spec, &h, 0, 0)  -> 0, or a status (nothing to close)
 *     GETTEXTIMPORTTOKEN(h, buf, size) -> one token per call, repeated until
 *                                         IT_END_OF_FILE or IT_ERROR
 *     CLOSETEXTIMPORT(h)               -> always 0
 *
 * Calls from several threads are serialised: each call that touches the
 * module's data (every entry point but GETFILTERINFO and GETFILTERPREF, and
 * every ptxplat_ function) holds one module-wide recursive lock for its
 * whole length, so a call made while another thread's call runs waits for
 * it, and an OPENTEXTIMPORT holds the others back for as long as its dialog
 * is open. Calls from the dialog's and the prompt's callbacks, on the
 * thread that is already inside the module, go straight through. A host
 * that waits in such a callback for another thread that calls the module
 * waits for ever. The buffer must hold at least
 * PLAINTX_MIN_BUFFER (82) bytes; each call writes one payload from its first
 * byte. Payloads (16-bit values low byte first):
 *
 *   IT_TAB_RULER        82 bytes: count 20, then 20 TabStop {u16 position in
 *                       twips, u8 attr1, u8 attr2}, a stop every 720 twips
 *   IT_FACE_NAME_TABLE  74 bytes: count 1, then {char name[64] "Courier",
 *                       u8 charset 0, u8 family 0x30, u16 fontid 0, u32 0}
 *   IT_FACE             2 bytes: face index 0
 *   IT_STRING           ANSI (code page 1252) text and a zero byte, at most
 *                       bufSize bytes in all; a zero byte of the file ends the
 *                       string early as C reads it
 *   IT_ERROR            2 bytes: the status of the failed read
 *   IT_END_OF_FILE      nothing; the buffer is untouched
 *
 * Compiles as C99 and as C++.
 */
#ifndef PLAINTX_H
#define PLAINTX_H

#include <stdint.h>

#include "plaintx_filespec.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PLAINTX_INTERFACE_VERSION 2
#define PLAINTX_MIN_BUFFER        82

/* Token codes. The filter produces IT_FACE, IT_TAB_RULER, IT_STRING,
 * IT_ERROR, IT_END_OF_FILE and IT_FACE_NAME_TABLE; the rest are shared with
 * hosts of other filters. */
enum _IMPTOKEN {
    IT_NULL = 0, IT_FACE = 1, IT_SIZE = 2, IT_LEADING = 3, IT_COLOR = 4,
    IT_GBL_KERNING = 5, IT_STYLE = 6, IT_LEFT_INDENT = 7, IT_RIGHT_INDENT = 8,
    IT_FIRST_INDENT = 9, IT_SPACE_BEFORE = 10, IT_SPACE_AFTER = 11,
    IT_JUSTIFICATION = 12, IT_LANGUAGE = 13, IT_HYPHENATION = 14,
    IT_PAIR_KERNING = 15, IT_TAB_RULER = 16, IT_STRING = 17,
    IT_KEEP_TOGETHER = 18, IT_END_KEEP = 19, IT_DATA_RUN = 20, IT_BOUNDS = 21,
    IT_OFFSET = 22, IT_BEGIN_FOOTNOTE = 23, IT_END_FOOTNOTE = 24,
    IT_BEGIN_PICT = 25, IT_END_PICT = 26, IT_BEGIN_MACPICT = 27,
    IT_END_MACPICT = 28, IT_BEGIN_METAFILE = 29, IT_END_METAFILE = 30,
    IT_BEGIN_PAINT = 31, IT_END_PAINT = 32, IT_BEGIN_WINBITMAP = 33,
    IT_END_WINBITMAP = 34, IT_TIFF_FILE = 35, IT_BEGIN_PSCRIPT = 36,
    IT_END_PSCRIPT = 37, IT_HARD_BREAK = 38, IT_USE_FORMAT = 39,
    IT_ERROR = 40, IT_END_OF_FILE = 41, IT_MULTIPLE = 42, IT_HANG_HERE = 43,
    IT_CHANGE_RIGHT_INDENT = 44, IT_FACE_NAME_TABLE = 45,
    IT_CHANGE_LEFT_INDENT = 46, IT_CHANGE_FIRST_INDENT = 47,
    IT_CHANGE_TAB_RULER = 48, IT_CHANGE_JUSTIFICATION = 49,
    IT_SMARTQUOTES = 50, IT_MSW3_STYLE = 51, IT_MSW3_PARASTYLE = 52,
    IT_MSW3_SUPERSUB = 53, IT_FOOTNOTE = 54, IT_INDEX_KEYWORD = 55,
    IT_KEEP_FOLLOW = 56, IT_END_KEEP_FOLLOW = 57, IT_BEGIN_FORMAT = 58,
    IT_END_FORMAT = 59, IT_PARENT_FORMAT = 60, IT_NEXT_FORMAT = 61,
    IT_DEFAULT = 62, IT_9999 = 9999
};

/* Bytes of each fixed-size payload; 0 for IT_STRING (ends at its zero
 * byte), IT_END_OF_FILE (none) and codes the filter does not produce. */
static inline uint16_t plaintx_payload_size(uint16_t code) {
    switch (code) {
    case IT_TAB_RULER: return 82;
    case IT_FACE_NAME_TABLE: return 74;
    case IT_FACE: return 2;
    case IT_ERROR: return 2;
    default: return 0;
    }
}

/* Statuses of OPENTEXTIMPORT and of IT_ERROR payloads. 0 is success; the
 * FM_* codes of plaintx_filespec.h and DOS error numbers pass through
 * unchanged (2 file not found, 5 access denied, 6 invalid handle, ...). */
#define PTX_NOT_TEXT         5301 /* fewer than 80 % text bytes in the first 100 */
#define PTX_NO_MEMORY        5311 /* the local heap cannot hold another import */
#define PTX_CANCELLED        5355 /* dialog cancelled, or the module was not found */
#define PTX_BUFFER_TOO_SMALL 5320 /* IT_ERROR: bufSize below PLAINTX_MIN_BUFFER; nothing written past bufSize */
#define PTX_INVALID_HANDLE   6    /* IT_ERROR: the handle is no live import of this module */

/* The six exports, by their exported names (ordinals 1 to 6). */
int16_t  GETFILTERINFO(int16_t hostVersion, char *lpIni, uint16_t *lphPrefMem,
                       uint16_t *lphFileTypes);
void     GETFILTERPREF(uint16_t hHostInst, uint16_t hHostWnd, uint16_t hPrefMem,
                       uint16_t wFlags);
uint16_t OPENTEXTIMPORT(const FileSpec *lpFileSpec, uint16_t *lppState,
                        uint16_t *lpbTextOnly, uint16_t hPrefMem);
uint16_t GETTEXTIMPORTTOKEN(uint16_t pState, uint8_t *lpBuffer, uint16_t bufSize);
uint16_t CLOSETEXTIMPORT(uint16_t pState);
int16_t  DISPDIALOG(uint16_t hDlg, uint16_t message, uint16_t wParam, int32_t lParam);

typedef int16_t  (*PFN_GETFILTERINFO)(int16_t, char *, uint16_t *, uint16_t *);
typedef void     (*PFN_GETFILTERPREF)(uint16_t, uint16_t, uint16_t, uint16_t);
typedef uint16_t (*PFN_OPENTEXTIMPORT)(const FileSpec *, uint16_t *, uint16_t *, uint16_t);
typedef uint16_t (*PFN_GETTEXTIMPORTTOKEN)(uint16_t, uint8_t *, uint16_t);
typedef uint16_t (*PFN_CLOSETEXTIMPORT)(uint16_t);
typedef int16_t  (*PFN_DISPDIALOG)(uint16_t, uint16_t, uint16_t, int32_t);

/* ------------------------------------------------------------------------
 * Platform configuration, exported by the module beside the six entry
 * points. The module carries its own small operating-system layer; a host
 * tells it who the user is and where removable media live.
 * ------------------------------------------------------------------------ */

/* Button ids that a user answers message boxes and prompts with. */
#define PTX_IDOK     1
#define PTX_IDCANCEL 2
#define PTX_IDRETRY  4

/* Message box styles the module uses. */
#define PTX_MB_OK          0x0000u
#define PTX_MB_RETRYCANCEL 0x0005u
#define PTX_MB_ICONEXCLAMATION 0x0030u
#define PTX_MB_SYSTEMMODAL 0x1000u

/* Control styles and classes as a dialog view shows them. */
#define PTX_CLASS_STATIC 1
#define PTX_CLASS_BUTTON 2
#define PTX_CLASS_EDIT   3

/* One control of a running dialog, in creation order. Texts are ANSI. */
typedef struct PtxControlView {
    int16_t     id;        /* -1 for static controls */
    uint16_t    classId;   /* PTX_CLASS_* */
    uint32_t    style;     /* window style of the template */
    int16_t     x, y, cx, cy; /* dialog units, relative to the dialog */
    const char *text;      /* current text, zero-terminated */
    uint8_t     checked;   /* check boxes */
    uint8_t     enabled;
    uint8_t     focused;
    uint8_t     reserved;
} PtxControlView;

typedef struct PtxDialogView {
    int16_t               x, y, cx, cy; /* dialog units */
    uint32_t              style;
    uint16_t              count;
    const PtxControlView *controls;
} PtxDialogView;

#define PTX_ACTION_CLICK 1 /* mouse click on control id */
#define PTX_ACTION_TYPE  2 /* replace the text of edit control id with text */
#define PTX_ACTION_FOCUS 3 /* move the keyboard focus to control id */
#define PTX_ACTION_TEXT_MAX 64

typedef struct PtxDialogAction {
    uint16_t kind; /* PTX_ACTION_* */
    int16_t  id;
    char     text[PTX_ACTION_TEXT_MAX]; /* ANSI, zero-terminated (TYPE only) */
} PtxDialogAction;

/* The person in front of the dialogs. All callbacks run inside
 * OPENTEXTIMPORT, on the host's thread. */
typedef struct PtxUser {
    void *ctx;
    /* The modal loop wants the next action. The view stays valid until the
     * callback returns. Return 1 with *action filled, or 0 when the user has
     * nothing more to do: the dialog is then cancelled. */
    int (*nextAction)(void *ctx, const PtxDialogView *view, PtxDialogAction *action);
    /* A message box (PTX_MB_* style). Returns the button chosen (PTX_ID*). */
    int (*messageBox)(void *ctx, const char *caption, const char *text, uint16_t style);
} PtxUser;

/* Install the user, or NULL for none (the default): with no user the
 * options dialog cannot be created and the import goes on unconverted.
 * The structure is copied. */
void ptxplat_set_user(const PtxUser *user);

/* The prompt for a file that cannot be found when a file on removable media
 * is opened again ("Cannot find FILE. Insert the disk that holds it.").
 * Returns PTX_IDRETRY or PTX_IDCANCEL. NULL (the default): the open fails. */
typedef int (*PtxFilePrompt)(void *ctx, const char *text, const char *fileName);
void ptxplat_set_file_prompt(PtxFilePrompt prompt, void *ctx);

/* Mark a directory (UTF-8 path) as removable media: files below it are
 * treated as on a diskette. Also read from the environment variable
 * PLAINTX_REMOVABLE (paths separated by ':'), every entry of it. There is
 * no limit to their number: returns 0, or -1 only for a path longer than any
 * path can be, or when memory runs out. NULL clears the table. */
int ptxplat_mark_removable(const char *dir);

/* The OEM (DOS) and ANSI (Windows) code pages the module converts between,
 * as a system's regional settings would choose them. Until a host sets a
 * pair the module converts code page 437 to 1252. The pairs, one per DOS
 * code page, with the ANSI page such a system uses:
 *   437, 850, 860, 861, 863, 865 -> 1252     852 -> 1250     855, 866 -> 1251
 *   737, 869 -> 1253     857 -> 1254     862 -> 1255     775 -> 1257
 * A character the ANSI page lacks becomes its best fit ('?' where none).
 * (1252, 1252) is the identity: a file already in Windows-1252 reaches the
 * tokens with every byte as it is. File names (FileSpec.fullName) are in the
 * pair's ANSI page. Returns 0, or PTXPLAT_UNKNOWN_CODE_PAGES for any other
 * pair (the pair in use stays). Set it with no import open: an open import
 * converts the rest of its text with the new pair. */
#define PTXPLAT_UNKNOWN_CODE_PAGES (-1)
int ptxplat_set_code_pages(uint16_t oem, uint16_t ansi);

/* Unix line ends. While on (non-zero), a file the module opens for reading
 * is read as if each LF that no CR precedes were CR LF, so that a file with
 * LF line ends imports exactly as the same file with CR LF line ends; CR LF
 * and a lone CR are read as they are. Positions (FileSpec.filePos, seeks)
 * are then positions in that view. Memory stays constant, and a file on
 * removable media opened again lands on the same byte of the view. Off by
 * default; takes effect for files opened after the call. */
void ptxplat_set_lf_view(int on);

/* Reads on a thread. While on (non-zero), a file the module opens for
 * reading on a fixed disk is read ahead on a thread of the module's own
 * (and, through the line-end view, expanded there), so that the import's
 * thread only copies the bytes it asks for. Every read, seek and status is
 * what it would be without: the thread stops before anything else is done
 * with the file, and with the file's close. Worth it for a large file while
 * a processor stands idle. Off by default; takes effect for files opened
 * after the call. */
void ptxplat_set_read_thread(int on);

/* The module's local heap, so that a host or test can prove nothing leaks. */
typedef struct PtxHeapInfo {
    uint16_t size;        /* bytes the heap manages */
    uint16_t freeBytes;   /* bytes in free blocks */
    uint16_t usedBlocks;  /* blocks allocated */
    uint16_t largestFree; /* largest allocation that would succeed */
} PtxHeapInfo;
void ptxplat_heap_info(PtxHeapInfo *info);

/* DOS handles the module holds open. */
uint16_t ptxplat_open_handles(void);

typedef void (*PFN_ptxplat_set_user)(const PtxUser *);
typedef void (*PFN_ptxplat_set_file_prompt)(PtxFilePrompt, void *);
typedef int  (*PFN_ptxplat_mark_removable)(const char *);
typedef void (*PFN_ptxplat_heap_info)(PtxHeapInfo *);
typedef uint16_t (*PFN_ptxplat_open_handles)(void);
typedef int  (*PFN_ptxplat_set_code_pages)(uint16_t, uint16_t);
typedef void (*PFN_ptxplat_set_lf_view)(int);
typedef void (*PFN_ptxplat_set_read_thread)(int);

#ifdef __cplusplus
}
#endif

#endif /* PLAINTX_H */
