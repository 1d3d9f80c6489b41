;;; shows.el --- what rulepaint-mode and eglot show besides highlighting -*- lexical-binding: t -*-
;; Emacs, in batch: open a rule file and record the diagnostics, hover, signatures, completion,
;; the outline, and the colour swatches and hints the mode draws, those first as opened, then
;; after $RULEPAINT_EDIT's lines replace theirs unsaved. Goes to $RULEPAINT_RESULT as JSON for
;; editors/tests/lsp/shows.test.js.
(require 'package)
(package-initialize)
(require 'eglot)
(require 'json)
(add-to-list 'load-path (expand-file-name "../../emacs" (file-name-directory load-file-name)))
(require 'rulepaint-mode)
(setq rulepaint-language-server (list (getenv "RULEPAINT_SERVER") "--stdio"))

(defun rulepaint-shows--wait (predicate seconds)
  "Let timers and the server run until PREDICATE holds or SECONDS pass."
  (let ((end (+ (float-time) seconds)))
    (while (and (not (funcall predicate)) (< (float-time) end))
      (accept-process-output nil 0.05))
    (funcall predicate)))

(defun rulepaint-shows--now ()
  "The colour swatches and hints drawn in the current buffer, by line."
  (let (colours hints)
    (dolist (o (overlays-in (point-min) (point-max)))
      (let ((line (1- (line-number-at-pos (overlay-start o)))))
        (when (overlay-get o 'rulepaint-colour)
          (push (list (cons 'line line) (cons 'colour (overlay-get o 'rulepaint-hex))) colours))
        (when (overlay-get o 'rulepaint-hint)
          (push (list (cons 'line line) (cons 'text (string-trim (overlay-get o 'after-string)))) hints))))
    (let ((by-line (lambda (a b) (< (alist-get 'line a) (alist-get 'line b)))))
      (list (cons 'colours (vconcat (sort colours by-line)))
            (cons 'hints (vconcat (sort hints by-line)))))))

(defun rulepaint-shows--eldoc (function line column)
  "Whether eldoc's FUNCTION gives text with point at LINE (from 0) and COLUMN."
  (goto-char (point-min))
  (forward-line line)
  (forward-char column)
  (let (doc)
    (funcall function (lambda (text &rest _) (setq doc text)))
    (rulepaint-shows--wait (lambda () doc) 10)
    (if (and (stringp doc) (> (length doc) 0)) t :false)))

(let (result)
  (condition-case failure
      (progn
        (find-file (getenv "RULEPAINT_FILE"))
        ;; eglot-ensure connects after the next command; in batch there is none.
        (run-hooks 'post-command-hook)
        (rulepaint-shows--wait (lambda () (let ((s (rulepaint-shows--now)))
                                            (and (> (length (alist-get 'colours s)) 0)
                                                 (> (length (alist-get 'hints s)) 0))))
                               20)
        (push (cons 'opened (rulepaint-shows--now)) result)
        ;; Hover and signatures through eldoc, completion-at-point's candidates on the
        ;; template's line, the outline through imenu.
        (push (cons 'hover (rulepaint-shows--eldoc #'eglot-hover-eldoc-function 2 3)) result)
        (push (cons 'signature (rulepaint-shows--eldoc #'eglot-signature-eldoc-function 3 6)) result)
        (goto-char (point-min))
        (let ((capf (eglot-completion-at-point)))
          (push (cons 'completion (if capf (length (all-completions "" (nth 2 capf))) 0)) result))
        (push (cons 'outline (length (funcall imenu-create-index-function))) result)
        (rulepaint-shows--wait (lambda () (flymake-start) (flymake-diagnostics)) 10)
        (push (cons 'diagnostics (length (flymake-diagnostics))) result)
        (let ((before (rulepaint-shows--now)))
          (seq-doseq (e (json-read-from-string (decode-coding-string (getenv "RULEPAINT_EDIT") 'utf-8)))
            (goto-char (point-min))
            (forward-line (alist-get 'line e))
            (delete-region (point) (line-end-position))
            (insert (alist-get 'text e)))
          ;; eglot sends the change when Emacs is idle, which it never is in batch.
          (eglot--signal-textDocument/didChange)
          (rulepaint-shows--wait (lambda () (not (equal (rulepaint-shows--now) before))) 20))
        ;; Let a second reply, if one is due, land too.
        (rulepaint-shows--wait #'ignore 0.3)
        (push (cons 'edited (rulepaint-shows--now)) result))
    (error (push (cons 'error (format "%S" failure)) result)))
  (with-temp-file (getenv "RULEPAINT_RESULT")
    (insert (json-encode result)))
  (kill-emacs 0))
