package zarn.nopkg;

/** Receives the progress of a suite compile (SuiteCompiler). */
public interface CompileProgress {
    // The percentage done so far; answers false to cancel the compile.
    boolean report(int percent);
}
