/*
 * A host written in C against the public header alone: loads the built
 * module, resolves the entry points by name, and imports a small file with
 * "Remove extra carriage returns" chosen in the dialog by a user of its own.
 * Exits 0 when every check holds.
 */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "plaintx.h"
#include "plaintx_module_path.h"

static int failures = 0;

#define CHECK(cond)                                                        \
    do {                                                                   \
        if (!(cond)) {                                                     \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                    \
        }                                                                  \
    } while (0)

/* The dialog's user: checks box 3, then presses OK. */
static int nextAction(void *ctx, const PtxDialogView *view, PtxDialogAction *action) {
    int *step = (int *)ctx;
    (void)view;
    memset(action, 0, sizeof *action);
    action->kind = PTX_ACTION_CLICK;
    switch ((*step)++) {
    case 0: action->id = 3; return 1;
    case 1: action->id = PTX_IDOK; return 1;
    default: return 0;
    }
}

static int messageBox(void *ctx, const char *caption, const char *text, uint16_t style) {
    (void)ctx;
    (void)style;
    fprintf(stderr, "unexpected message box: %s: %s\n", caption, text);
    ++failures;
    return PTX_IDOK;
}

static void *resolve(void *module, const char *name) {
    void *fn = dlsym(module, name);
    if (!fn) {
        fprintf(stderr, "no export %s\n", name);
        ++failures;
    }
    return fn;
}

int main(void) {
    void *module = dlopen(PLAINTX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        fprintf(stderr, "cannot load %s: %s\n", PLAINTX_MODULE_PATH, dlerror());
        return 1;
    }
    PFN_GETFILTERINFO getFilterInfo = (PFN_GETFILTERINFO)resolve(module, "GETFILTERINFO");
    PFN_GETFILTERPREF getFilterPref = (PFN_GETFILTERPREF)resolve(module, "GETFILTERPREF");
    PFN_OPENTEXTIMPORT openImport = (PFN_OPENTEXTIMPORT)resolve(module, "OPENTEXTIMPORT");
    PFN_GETTEXTIMPORTTOKEN getToken = (PFN_GETTEXTIMPORTTOKEN)resolve(module, "GETTEXTIMPORTTOKEN");
    PFN_CLOSETEXTIMPORT closeImport = (PFN_CLOSETEXTIMPORT)resolve(module, "CLOSETEXTIMPORT");
    PFN_ptxplat_set_user setUser = (PFN_ptxplat_set_user)resolve(module, "ptxplat_set_user");
    PFN_ptxplat_open_handles openHandles = (PFN_ptxplat_open_handles)resolve(module, "ptxplat_open_handles");
    CHECK(resolve(module, "DISPDIALOG") != NULL);
    /* The module's own functions stay inside it. */
    CHECK(dlsym(module, "OpenTextImport") == NULL);
    CHECK(dlsym(module, "HEAPINIT") == NULL);
    if (failures) return 1;

    CHECK(getFilterInfo(PLAINTX_INTERFACE_VERSION, NULL, NULL, NULL) == 1);
    CHECK(getFilterInfo(3, NULL, NULL, NULL) == 0);
    getFilterPref(0, 0, 0, 0);

    int step = 0;
    PtxUser user = {&step, nextAction, messageBox};
    setUser(&user);

    FileSpec spec;
    memset(&spec, 0, sizeof spec);
    strncpy(spec.fullName, PLAINTX_FIXTURE, sizeof spec.fullName - 1);
    uint16_t handle = 0;
    const uint16_t status = openImport(&spec, &handle, NULL, 0);
    setUser(NULL);
    CHECK(status == 0);
    if (status != 0) return 1;

    uint8_t buf[PLAINTX_MIN_BUFFER];
    char text[256] = "";
    CHECK(getToken(handle, buf, sizeof buf) == IT_TAB_RULER);
    CHECK(buf[0] == 20 && buf[1] == 0);
    CHECK(buf[2] == 0xD0 && buf[3] == 0x02); /* the first stop at 720 twips */
    int strings = 0;
    for (;;) {
        const uint16_t code = getToken(handle, buf, sizeof buf);
        if (code == IT_END_OF_FILE) break;
        CHECK(code == IT_STRING);
        if (code != IT_STRING) break;
        CHECK(strlen((const char *)buf) < sizeof buf);
        strncat(text, (const char *)buf, sizeof text - strlen(text) - 1);
        ++strings;
    }
    /* The paragraph's inner line end became a space, the empty line kept its
     * CR, and OEM 0x82 and 0x84 came out as ANSI e-acute and a-umlaut. */
    CHECK(strcmp(text, "Hello, world. \rSecond paragraph, caf\xe9 and \xe4. ") == 0);
    CHECK(strings >= 1);
    CHECK(getToken(handle, buf, sizeof buf) == IT_END_OF_FILE);
    CHECK(closeImport(handle) == 0);
    CHECK(openHandles() == 0);

    dlclose(module);
    if (failures) fprintf(stderr, "%d checks failed\n", failures);
    return failures ? 1 : 0;
}
