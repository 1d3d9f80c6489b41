;;; e2e.el --- rulepaint-mode and eglot against the language server -*- lexical-binding: t -*-
;; Emacs, in batch (-q: Debian's site start-up makes the elpa packages known): open a rule file, type a mistake without saving, wait for the server's
;; diagnostics, apply the first quick fix there is and save. What happened goes to
;; $RULEPAINT_RESULT as JSON for editors/tests/lsp/editors.test.js.
(require 'package)
(package-initialize)
(require 'eglot)
(require 'json)
(add-to-list 'load-path (expand-file-name "../../emacs" (file-name-directory load-file-name)))
(require 'rulepaint-mode)
(setq rulepaint-language-server (list (getenv "RULEPAINT_SERVER") "--stdio")
      eglot-send-changes-idle-time 0.1)

(defun rulepaint-e2e--wait (predicate seconds)
  "Let timers and the server run until PREDICATE holds or SECONDS pass."
  (let ((end (+ (float-time) seconds)))
    (while (and (not (funcall predicate)) (< (float-time) end))
      (accept-process-output nil 0.05))
    (funcall predicate)))

(let ((result (list (cons 'diagnostics []) (cons 'action nil))))
  (condition-case failure
      (progn
        (find-file (getenv "RULEPAINT_FILE"))
        (push (cons 'mode (symbol-name major-mode)) result)
        ;; eglot-ensure connects after the next command; in batch there is none.
        (run-hooks 'post-command-hook)
        (push (cons 'attached (if (rulepaint-e2e--wait #'eglot-current-server 20) t :false)) result)
        (goto-char (point-min))
        (forward-line 2)
        (delete-region (point) (line-end-position))
        (insert (decode-coding-string (getenv "RULEPAINT_TYPED") 'utf-8))
        ;; eglot sends the change when Emacs is idle, which it never is in batch.
        (eglot--signal-textDocument/didChange)
        (rulepaint-e2e--wait (lambda () (flymake-start) (flymake-diagnostics)) 20)
        (setf (alist-get 'diagnostics result)
              (vconcat (mapcar (lambda (d)
                                 (let ((beg (flymake-diagnostic-beg d)) (end (flymake-diagnostic-end d)))
                                   (list (cons 'lnum (1- (line-number-at-pos beg)))
                                         (cons 'col (save-excursion (goto-char beg) (current-column)))
                                         (cons 'end_lnum (1- (line-number-at-pos end)))
                                         (cons 'end_col (save-excursion (goto-char end) (current-column)))
                                         (cons 'message (flymake-diagnostic-text d)))))
                               (flymake-diagnostics))))
        (let* ((server (eglot-current-server))
               (actions (jsonrpc-request server :textDocument/codeAction
                                         (list :textDocument (eglot--TextDocumentIdentifier)
                                               :range (list :start (list :line 0 :character 0)
                                                            :end (eglot--pos-to-lsp-position (point-max)))
                                               :context (list :diagnostics []))))
               (action (seq-find (lambda (a) (plist-get a :edit)) actions)))
          (when action
            (setf (alist-get 'action result) action)
            (eglot--apply-workspace-edit (plist-get action :edit))))
        (save-buffer)
        ;; A long comment makes the lines after it rulepaint's lines 7 and 8: the mode draws
        ;; those hints, and a swatch for each constant colour, as overlays.
        (goto-char (point-max))
        (insert "# " (make-string 60 ?-) "\nif:1\nthen:0,255,0\n")
        (eglot--signal-textDocument/didChange)
        (let ((overlays (lambda (kind) (seq-filter (lambda (o) (overlay-get o kind)) (overlays-in (point-min) (point-max))))))
          (rulepaint-e2e--wait (lambda () (and (= (length (funcall overlays 'rulepaint-hint)) 2)
                                               (= (length (funcall overlays 'rulepaint-colour)) 2)))
                               20)
          (push (cons 'hints (vconcat (mapcar (lambda (o) (list (cons 'lnum (1- (line-number-at-pos (overlay-start o))))
                                                                  (cons 'text (string-trim (overlay-get o 'after-string)))))
                                              (sort (funcall overlays 'rulepaint-hint) (lambda (a b) (< (overlay-start a) (overlay-start b)))))))
                result)
          (push (cons 'swatches (vconcat (mapcar (lambda (o) (list (cons 'lnum (1- (line-number-at-pos (overlay-start o))))
                                                                     (cons 'colour (overlay-get o 'rulepaint-hex))))
                                                 (sort (funcall overlays 'rulepaint-colour) (lambda (a b) (< (overlay-start a) (overlay-start b)))))))
                result)))
    (error (push (cons 'error (format "%S" failure)) result)))
  (with-temp-file (getenv "RULEPAINT_RESULT")
    (insert (json-encode result)))
  (kill-emacs 0))
