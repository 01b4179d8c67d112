// qvreport: every word of the command line goes to the embedded report script.
#include <tcl.h>

#include "m_rotor.h"
#include "qvXshell.h"

extern RotorState qv_script_rotor;
extern unsigned char qv_script_data[];
extern const unsigned long qv_script_length;

static char *embedstr()
{
    m_rtr_crypt(&qv_script_rotor, qv_script_data, qv_script_length);
    return reinterpret_cast<char *>(qv_script_data);
}

int qv_EvalReportScript(Tcl_Interp *interp)
{
    // Only an error fails the run: a stray break or continue is a normal end.
    Tcl_AllowExceptions(interp);
    int rc = Tcl_Eval(interp, embedstr());
    if (rc == TCL_ERROR)
        return TCL_ERROR;
    // Scramble the plain text again; the positions run on, so this does not
    // restore the stored ciphertext either.
    embedstr();
    return TCL_OK;
}

int main(int argc, char *argv[])
{
    Tcl_FindExecutable(argv[0]);
    TclX_Shell(argc, argv);
}
