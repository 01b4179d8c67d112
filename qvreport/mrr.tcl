# @(#) mrr 1.1 2026-12-20 -- report script module
