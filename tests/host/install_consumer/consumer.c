/* Loads the installed module, imports the file named on the command line
 * with no dialog user (so unconverted) and prints its text. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <plaintx.h>

/* Resolves the module's entry points at run time, then opens, pulls tokens until one ends the
   loop, and closes; the exit code tells which stage failed, from 10 for loading to 13 for reading. */
int main(int argc, char **argv) {
    void *m = dlopen(PLAINTX_MODULE_PATH, RTLD_NOW);
    if (!m || argc < 2) return 10;
    PFN_GETFILTERINFO info = (PFN_GETFILTERINFO)dlsym(m, "GETFILTERINFO");
    PFN_OPENTEXTIMPORT open = (PFN_OPENTEXTIMPORT)dlsym(m, "OPENTEXTIMPORT");
    PFN_GETTEXTIMPORTTOKEN next = (PFN_GETTEXTIMPORTTOKEN)dlsym(m, "GETTEXTIMPORTTOKEN");
    PFN_CLOSETEXTIMPORT close = (PFN_CLOSETEXTIMPORT)dlsym(m, "CLOSETEXTIMPORT");
    if (!info || !open || !next || !close || info(PLAINTX_INTERFACE_VERSION, NULL, NULL, NULL) != 1) return 11;
    FileSpec spec;
    memset(&spec, 0, sizeof spec);
    /* The record was zeroed and its last byte is left alone, so the name stays terminated. */
    strncpy(spec.fullName, argv[1], sizeof spec.fullName - 1);
    uint16_t h = 0;
    if (open(&spec, &h, NULL, 0) != 0) return 12;
    uint8_t buf[PLAINTX_MIN_BUFFER];
    /* Stands unless the end-of-file token arrives, so an error token after some text still fails. */
    int rc = 13;
    for (;;) {
        uint16_t t = next(h, buf, sizeof buf);
        if (t == IT_STRING) fputs((const char *)buf, stdout);
        else if (t == IT_END_OF_FILE) { rc = 0; break; }
        else if (t != IT_TAB_RULER) break;
    }
    close(h);
    return rc;
}
