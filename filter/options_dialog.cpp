// The options dialog: asks how the file is to be converted, validates the
// number of spaces, and hands the choices to the import on OK.
#include "options_dialog.h"

#include "dialog_manager.h"
#include "local_heap.h"
#include "module_table.h"
#include "plaintx_resource_ids.h"

ImportSelect* gpSelect = nullptr;

namespace {

// The ids of the dialog template, its controls and its messages, by the
// names plaintx.rc gives them.
constexpr int16_t kIdOk = IDOK;
constexpr int16_t kIdCancel = IDCANCEL;
constexpr int16_t kIdStripCR = IDC_STRIP_CR;
constexpr int16_t kIdSpaces = IDC_SPACES;
constexpr int16_t kIdNbrSpaces = IDC_NBR_SPACES;
constexpr int16_t kIdMonospace = IDC_MONOSPACE;
constexpr int16_t kIdNoConversion = IDC_NO_CONVERSION;
constexpr int16_t kIdTablesLists = IDC_TABLES_LISTS;

constexpr uint16_t kDialogTemplate = IDD_OPTIONS;

constexpr uint16_t kMsgTooFew = IDS_TOO_FEW;
constexpr uint16_t kMsgTooMany = IDS_TOO_MANY;
constexpr uint16_t kMsgInvalid = IDS_INVALID;

constexpr uint16_t kMinSpaces = 3;
constexpr uint16_t kMaxSpaces = 80;

constexpr char szCaption[] = "Ascii import filter";
constexpr uint16_t kMessageStyle = MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL;

bool isChecked(uint16_t hDlg, int16_t id) { return IsDlgButtonChecked(hDlg, id) != 0; }

void enableItem(uint16_t hDlg, int16_t id, BOOL16 enable) { EnableWindow(GetDlgItem(hDlg, id), enable); }

void focusNbrSpaces(uint16_t hDlg) { SetFocus(GetDlgItem(hDlg, kIdNbrSpaces)); }

// Box 8 goes off whenever another choice is made: its mark first, then the
// box itself.
void disableNoConversion(uint16_t hDlg) {
    CheckDlgButton(hDlg, kIdNoConversion, 0);
    enableItem(hDlg, kIdNoConversion, 0);
}

// With none of the conversions chosen, "No conversion" is what remains.
void noConversionRule(uint16_t hDlg) {
    if (!isChecked(hDlg, kIdStripCR) && !isChecked(hDlg, kIdSpaces) && !isChecked(hDlg, kIdMonospace)) {
        enableItem(hDlg, kIdNoConversion, 1);
        CheckDlgButton(hDlg, kIdNoConversion, 1);
    }
}

// The message texts come from the instance of whatever window is active when
// the message is shown: the dialog itself, created on the filter's module.
void showMessage(uint16_t hDlg, uint16_t msgId, char* szFormat, int16_t bufSize) {
    HINSTANCE hInst = GetWindowWord(GetActiveWindow(), GWW_HINSTANCE);
    LoadString(hInst, msgId, szFormat, bufSize);
    MessageBox(hDlg, szFormat, szCaption, kMessageStyle);
}

// Records the choices and ends the dialog, unless the number of spaces is
// wanted and fails validation: then the dialog stays open and nothing of
// pDialogSelect changes.
void okSteps(uint16_t hDlg, ImportSelect* pDialogSelect, BOOL16* bCheckNbr) {
    if (isChecked(hDlg, kIdSpaces)) {
        uint16_t nbrSpaces = GetDlgItemInt(hDlg, kIdNbrSpaces, bCheckNbr, 0);
        if (*bCheckNbr == 0) {
            char szFormat[40];
            showMessage(hDlg, kMsgInvalid, szFormat, sizeof szFormat);
            focusNbrSpaces(hDlg);
            return;
        }
        if (CheckNbrSpaces(hDlg, nbrSpaces) == 1) return;
        pDialogSelect->SpacesWithTab = 1;
        pDialogSelect->NbrSpaces = static_cast<int16_t>(nbrSpaces);
    }
    if (isChecked(hDlg, kIdStripCR)) {
        pDialogSelect->StripCR = 1;
        if (isChecked(hDlg, kIdTablesLists)) pDialogSelect->TablesLists = 1;
    }
    if (isChecked(hDlg, kIdMonospace)) pDialogSelect->Monospace = 1;
    EndDialog(hDlg, 1);
}

}  // namespace

void InitGlobals(ImportSelect* pSelect) {
    pSelect->Monospace = 0;
    pSelect->StripCR = 0;
    pSelect->TablesLists = 0;
    pSelect->SpacesWithTab = 0;
    pSelect->NbrSpaces = 0;
}

int16_t SetupDialog(ImportState* pState) {
    int16_t bReturn = 0;
    HMODULE hFilter = GetModuleHandle("plaintx");
    if (hFilter == 0) return 0;

    // Without room for the selection there is nothing to ask with; the
    // import is cancelled, and nothing that belongs to anyone else is freed.
    uint16_t hSelect = LocalAlloc(LMEM_FIXED, sizeof(ImportSelect));
    if (hSelect == 0) return 0;
    auto* pSelect = reinterpret_cast<ImportSelect*>(ptx::plat::near_ptr(hSelect));

    // A dialog opened from inside another one (a host that starts a second
    // import from its user callback) must not leave the outer dialog writing
    // into a selection that is already released.
    ImportSelect* pOuterSelect = gpSelect;
    gpSelect = pSelect;
    InitGlobals(pSelect);

    bReturn = DialogBox(hFilter, kDialogTemplate, GetActiveWindow(), DispDialog);
    gpSelect = pOuterSelect;

    if (bReturn == 1) {
        pState->bMonoSpace = pSelect->Monospace;
        pState->bSpacesWithTab = pSelect->SpacesWithTab;
        pState->bStripCR = pSelect->StripCR;
        pState->bTablesLists = pSelect->TablesLists;
        pState->nbrSpaces = pSelect->NbrSpaces;
        pState->doInit = kTabRulerNext;
    }
    LocalFree(hSelect);
    return bReturn;
}

int16_t DispDialog(uint16_t hDlg, uint16_t message, uint16_t wParam, int32_t /*lParam*/) {
    ImportSelect* pDialogSelect = gpSelect;
    BOOL16 bCheckNbr = 1;

    if (message == WM_INITDIALOG) {
        SetDlgItemInt(hDlg, kIdNbrSpaces, kMinSpaces, 0);
        CheckDlgButton(hDlg, kIdNoConversion, 1);
        enableItem(hDlg, kIdTablesLists, 0);
        enableItem(hDlg, kIdNbrSpaces, 0);
        return 1;
    }
    if (message != WM_COMMAND) return 0;

    // The notification code is not looked at: every notification of a
    // control counts, those of the number field included.
    switch (static_cast<int16_t>(wParam)) {
        case kIdOk:
            // Called from outside a dialog there is no selection to fill.
            if (pDialogSelect != nullptr) okSteps(hDlg, pDialogSelect, &bCheckNbr);
            break;
        case kIdCancel:
            EndDialog(hDlg, 0);
            return 0;
        case kIdStripCR:
            if (isChecked(hDlg, kIdStripCR)) {
                enableItem(hDlg, kIdTablesLists, 1);
            } else {
                CheckDlgButton(hDlg, kIdTablesLists, 0);
                enableItem(hDlg, kIdTablesLists, 0);
            }
            disableNoConversion(hDlg);
            break;
        case kIdSpaces:
            if (isChecked(hDlg, kIdSpaces)) {
                enableItem(hDlg, kIdNbrSpaces, 1);
                focusNbrSpaces(hDlg);
            } else {
                enableItem(hDlg, kIdNbrSpaces, 0);
            }
            disableNoConversion(hDlg);
            break;
        case kIdNbrSpaces:
            break;
        case kIdMonospace:
        case kIdTablesLists:
            disableNoConversion(hDlg);
            break;
        case kIdNoConversion:
            CheckDlgButton(hDlg, kIdStripCR, 0);
            CheckDlgButton(hDlg, kIdTablesLists, 0);
            CheckDlgButton(hDlg, kIdSpaces, 0);
            CheckDlgButton(hDlg, kIdMonospace, 0);
            enableItem(hDlg, kIdTablesLists, 0);
            enableItem(hDlg, kIdNoConversion, 1);
            break;
        default:
            return 0;  // id 4 and every id without a control
    }
    noConversionRule(hDlg);
    return 1;
}

uint16_t CheckNbrSpaces(uint16_t hDlg, uint16_t nbrSpaces) {
    uint16_t bError = 0;
    char szFormat[70];
    if (nbrSpaces < kMinSpaces) {
        bError = 1;
        showMessage(hDlg, kMsgTooFew, szFormat, sizeof szFormat);
        focusNbrSpaces(hDlg);
    }
    if (nbrSpaces >= kMaxSpaces) {
        bError = 1;
        showMessage(hDlg, kMsgTooMany, szFormat, sizeof szFormat);
        focusNbrSpaces(hDlg);
    }
    return bError;
}
