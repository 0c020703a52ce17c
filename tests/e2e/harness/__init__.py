"""What the test scripts of the built program share, one module for each
thing it drives: config, the build's configuration of the tests and the
optional tools; runner, the test run itself; program, a program run to its
end; kernel, /proc and system calls; terminal, a pseudo-terminal session;
tmux, shells in tmux panes; wine, the Windows program under Wine;
processes, what the tests start, ended however a test ends."""
